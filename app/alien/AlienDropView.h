#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

namespace grubble {

// The alien window's drop target: takes links and image files dropped on the alien and hands
// them on through the callbacks. A sleeping alien refuses every drag. Unset callbacks are
// skipped.
class AlienDropView : public QWidget {
public:
    explicit AlienDropView(QWidget* parent = nullptr);

    std::function<void(const QUrl& url, std::optional<QString> title)> onURLDrop;
    std::function<void(const QUrl& fileUrl)> onImageDrop;
    // True while an accepted or refused drag is over the alien.
    std::function<void(bool)> onDragHover;
    std::function<void()> onRefusedWhileSleeping;
    std::function<bool()> isAlienAsleep = [] { return false; };

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool asleep() const;
    void setHovering(bool hovering);
    void refusedWhileSleeping();

    // The answer given on entry, repeated on every move of the same drag.
    bool acceptingDrag_ = false;
    // Whether the last hover report was "on", so that "off" is only sent after an "on".
    bool hovering_ = false;
};

}  // namespace grubble
