#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace grubble {

// What the pill offering to eat the rest of a browser window shows: one label on a rounded
// card, the whole of which is the button.
class EatWindowPillView {
public:
    static constexpr double kCornerRadius = 12;
    static constexpr double kHorizontalPadding = 14;
    // Titles longer than this are cut to one character less, followed by "…".
    static constexpr int kLongestTitle = 30;

    EatWindowPillView(int tabCount, QString title)
        : count(tabCount), firstTitle(std::move(title)) {}

    // `Eat "<title>" too?` for one tab with a title, else "Eat <count> more from this window?".
    // Lengths count characters as the user sees them, so a cut never splits one.
    static QString label(int tabCount, const QString& title);
    QString label() const { return label(count, firstTitle); }

    // Draws the pill filling `bounds`; see-through as for ToastView::paint.
    void paint(QPainter& painter, const QRectF& bounds, bool seeThrough) const;

    int count;
    // Empty when the window's first tab has no title (or none was sent).
    QString firstTitle;
};

}  // namespace grubble
