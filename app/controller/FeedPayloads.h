#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace grubble {

// The objects the bridge's notifications carry, read as the handlers need them. Malformed text
// never fails: a caller falls back to its default or does nothing.

// A whole number in decimal text: an optional "+" or "-", one or more digits and nothing else,
// within the signed 64-bit range.
std::optional<int64_t> parseWholeNumber(const QString& text);

// What "com.grubble.tabClosedFromWindow" reports: the tabs left in the window.
struct TabsLeftInWindow {
    QList<qint64> tabIds;
    // Their titles in the same order; empty when the report has none.
    QStringList titles;
};

// The report's JSON text: an object with a non-empty array of whole numbers
// `remainingTabIds`, and optionally an array of strings `remainingTitles`. Nothing when the
// text is not such an object.
std::optional<TabsLeftInWindow> parseTabsLeftInWindow(const QString& text);

}  // namespace grubble
