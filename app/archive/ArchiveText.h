#pragma once

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <string>

#include "shared/Records.h"

namespace grubble {

// The archive's words and dates, in the user's locale (ICU for relative times and dates).
namespace archive_text {

// "5 min. ago", "2 days ago": `then` against `now`, in the largest whole unit, abbreviated.
QString relativeTime(Moment then, Moment now, const QLocale& locale = QLocale());

// "Today", "Yesterday", or the medium date ("Mar 5, 2024") of a day start in `zone`.
QString dayLabel(Moment day, Moment now, const QTimeZone& zone, const QLocale& locale = QLocale());

// The medium date ("Mar 5, 2024") of the day `day` falls on in `zone`.
QString mediumDate(Moment day, const QTimeZone& zone, const QLocale& locale = QLocale());

// "Hungry", "1 item eaten", "5 items eaten".
QString countLine(int totalCount);

// The title without surrounding spaces and tabs, unless that leaves nothing or the address
// itself: then the domain.
QString displayTitle(const TabRecord& tab);

// The domain's first character in upper case; empty for an empty domain.
QString placeholderLetter(const TabRecord& tab);

// "3 tabs · 2 min. ago"; with no tabs the current moment stands in.
QString sessionLabel(int tabCount, Moment newest, Moment now, const QLocale& locale = QLocale());

// "Restore 3".
QString restoreText(int tabCount);

// Why a file could not be imported ("is empty", "cannot be read: …"), in the user's language.
// The readers say it in English, as the command line prints it; what follows a known
// beginning ("cannot be read: ") and a reason not known here stay as they came.
QString importReason(const std::string& reason);

}  // namespace archive_text

}  // namespace grubble
