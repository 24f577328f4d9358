#include "archive/ArchiveText.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QCoreApplication>
#include <QDateTime>
#include <memory>
#include <mutex>
#include <optional>

#include "transfer/ImportReasons.h"

namespace grubble::archive_text {

namespace {

// Both libraries hold UTF-16, so the units are copied without conversion. The length is passed
// because ICU's buffer need not end in a null.
QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QLocale& locale) {
    // The plain "C" locale of a bare session reads best as American English ("1 day ago").
    if (locale.language() == QLocale::C) {
        return icu::Locale("en_US");
    }
    return icu::Locale::createFromName(locale.name().toUtf8().constData());
}

// One formatter for the whole process (made on first use), as every row and label shares it;
// rebuilt only when the locale changes.
struct RelativeFormatter {
    std::mutex lock;
    // The locale `formatter` was built for. The two change together under `lock`.
    QString localeName;
    std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
};
RelativeFormatter& relativeFormatter() {
    static RelativeFormatter shared;
    return shared;
}

QDate dateIn(Moment moment, const QTimeZone& zone) {
    // The zone decides the date: 23:30 UTC on the 4th is already the 5th in Berlin.
    return QDateTime::fromMSecsSinceEpoch(moment.time_since_epoch().count(), zone).date();
}

}  // namespace

QString relativeTime(Moment then, Moment now, const QLocale& locale) {
    using namespace std::chrono;
    // The cast drops fractions towards zero, so a moment half a second ahead counts as 0 and reads
    // as past.
    const int64_t seconds = duration_cast<std::chrono::seconds>(now - then).count();
    const int64_t magnitude = seconds < 0 ? -seconds : seconds;
    struct Step {
        int64_t size;
        URelativeDateTimeUnit unit;
    };
    // Largest unit first; months and years counted in fixed days, as nobody reads "ago" to
    // the day.
    static constexpr Step steps[] = {
        {365 * 86400, UDAT_REL_UNIT_YEAR}, {30 * 86400, UDAT_REL_UNIT_MONTH},
        {7 * 86400, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
        {3600, UDAT_REL_UNIT_HOUR},        {60, UDAT_REL_UNIT_MINUTE},
    };
    // Under a minute no step matches, and the seconds stand as they are.
    int64_t amount = magnitude;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // The first fit wins, so the order of the steps matters. 5400 seconds miss the day, fit the
    // hour and give 5400 / 3600 = 1; 360 days miss the year and give 12 months.
    for (const Step& step : steps) {
        if (magnitude >= step.size) {
            amount = magnitude / step.size;
            unit = step.unit;
            break;
        }
    }
    // A moment just past still reads as past ("0 sec. ago").
    const double offset = seconds < 0 ? double(amount) : -double(amount);

    RelativeFormatter& shared = relativeFormatter();
    std::lock_guard<std::mutex> guard(shared.lock);
    if (!shared.formatter || shared.localeName != locale.name()) {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(
            icuLocale(locale), nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status)) {
            return QString();
        }
        // Stored after the failure check, so a failed build leaves the earlier formatter and its
        // locale name a matching pair, and the next call tries again.
        shared.formatter = std::move(made);
        shared.localeName = locale.name();
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // The sign carries the direction, even for zero: -0.0 is worded as past. The numeric form
    // keeps "1 day ago" where ICU might otherwise say "yesterday".
    shared.formatter->formatNumeric(offset, unit, text, status);
    return U_FAILURE(status) ? QString() : fromIcu(text);
}

QString dayLabel(Moment day, Moment now, const QTimeZone& zone, const QLocale& locale) {
    const QDate date = dateIn(day, zone);
    const QDate today = dateIn(now, zone);
    if (date == today) {
        return QCoreApplication::translate("ArchiveText", "Today");
    }
    if (date == today.addDays(-1)) {
        return QCoreApplication::translate("ArchiveText", "Yesterday");
    }
    return mediumDate(day, zone, locale);
}

QString mediumDate(Moment day, const QTimeZone& zone, const QLocale& locale) {
    const QDate date = dateIn(day, zone);
    // Made once per locale and zone: a day header is drawn for every day of every load.
    static std::mutex lock;
    static QString formatKey;
    static std::unique_ptr<icu::DateFormat> format;
    std::lock_guard<std::mutex> guard(lock);
    const QString key = locale.name() + QLatin1Char('|') + QString::fromLatin1(zone.id());
    if (!format || formatKey != key) {
        // A failed creation leaves `format` null, which makes the next call try again whatever
        // `formatKey` holds.
        format.reset(
            icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale(locale)));
        if (!format) {
            return locale.toString(date, QLocale::ShortFormat);
        }
        // Kept in a local because the StringPiece below points into these bytes without owning
        // them.
        const QByteArray zoneId = zone.id();
        // The formatter takes ownership of the zone. Without this step it would print in the
        // process's default zone, where noon here may fall on another date.
        format->adoptTimeZone(icu::TimeZone::createTimeZone(
            icu::UnicodeString::fromUTF8(icu::StringPiece(zoneId.constData(), zoneId.size()))));
        formatKey = key;
    }
    // Noon of the day: clear of any daylight-saving edge in either library's zone data.
    const QDateTime noon(date, QTime(12, 0), zone);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    format->format(UDate(noon.toMSecsSinceEpoch()), text, status);
    return U_FAILURE(status) ? locale.toString(date, QLocale::ShortFormat) : fromIcu(text);
}

QString countLine(int totalCount) {
    if (totalCount == 0) {
        return QCoreApplication::translate("ArchiveText", "Hungry");
    }
    return QCoreApplication::translate("ArchiveText", "%n items eaten", nullptr, totalCount);
}

QString displayTitle(const TabRecord& tab) {
    const std::string& title = tab.title;
    const size_t first = title.find_first_not_of(" \t");
    // The npos check must come first, as substr throws when it starts past the end. For "  Hi "
    // the first letter is at 2 and the last at 3, so 3 - 2 + 1 = 2 characters are kept.
    const std::string trimmed =
        first == std::string::npos ? std::string()
                                   : title.substr(first, title.find_last_not_of(" \t") - first + 1);
    if (!trimmed.empty() && trimmed != tab.url) {
        return QString::fromStdString(trimmed);
    }
    return QString::fromStdString(tab.domain);
}

QString placeholderLetter(const TabRecord& tab) {
    const QString domain = QString::fromStdString(tab.domain);
    if (domain.isEmpty()) {
        return QString();
    }
    // A whole character, even one outside the basic plane.
    const int length = domain.at(0).isHighSurrogate() && domain.size() > 1 ? 2 : 1;
    // Upper case can be longer than the character it came from: "ß" becomes "SS".
    return domain.left(length).toUpper();
}

QString sessionLabel(int tabCount, Moment newest, Moment now, const QLocale& locale) {
    //: A session's header: how many tabs, and when the newest was eaten ("2 min. ago").
    return QCoreApplication::translate("ArchiveText", "%n tabs · %1", nullptr, tabCount)
        .arg(relativeTime(newest, now, locale));
}

QString restoreText(int tabCount) {
    //: The button that opens a session's tabs again.
    return QCoreApplication::translate("ArchiveText", "Restore %n", nullptr, tabCount);
}

QString importReason(const std::string& reason) {
    for (const char* whole : import_reasons::kWhole) {
        if (reason == whole) {
            return QCoreApplication::translate("ImportReason", whole);
        }
    }
    for (const char* frame : import_reasons::kFramed) {
        if (const std::optional<std::string> detail = import_reasons::detailOf(reason, frame)) {
            return QCoreApplication::translate("ImportReason", frame)
                .arg(QString::fromStdString(*detail));
        }
    }
    return QString::fromStdString(reason);
}

}  // namespace grubble::archive_text
