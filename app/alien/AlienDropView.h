#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

namespace grubble {

// The alien window's drop target: takes links and image files dropped on the alien and hands
// them on through the callbacks. A sleeping alien refuses every drag. Unset callbacks are
// skipped. The window passes its drag events here (send them with QCoreApplication::sendEvent).
class AlienDropView : public QObject {
public:
    explicit AlienDropView(QObject* parent = nullptr);

    bool event(QEvent* event) override;

    std::function<void(const QUrl& url, std::optional<QString> title)> onURLDrop;
    std::function<void(const QUrl& fileUrl)> onImageDrop;
    // True while an accepted or refused drag is over the alien.
    std::function<void(bool)> onDragHover;
    std::function<void()> onRefusedWhileSleeping;
    std::function<bool()> isAlienAsleep = [] { return false; };

private:
    void dragEnterEvent(QDragEnterEvent* event);
    void dragMoveEvent(QDragMoveEvent* event);
    void dragLeaveEvent(QDragLeaveEvent* event);
    void dropEvent(QDropEvent* event);

    bool asleep() const;
    void setHovering(bool hovering);
    void refusedWhileSleeping();

    // The answer given on entry, repeated on every move of the same drag.
    bool acceptingDrag_ = false;
    // Whether the last hover report was "on", so that "off" is only sent after an "on".
    bool hovering_ = false;
};

}  // namespace grubble
