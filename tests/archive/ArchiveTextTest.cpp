/*
 * Checks the strings the archive shows: titles, placeholder letters, import reasons, counts,
 * relative times and day headers. The tests hand fixed inputs to the functions of archive_text and
 * compare the finished text. The current moment, the zone and the locale are passed in as
 * arguments, so the time tests do not follow the machine's clock. The import reasons depend
 * instead on the translator installed in the application, so that test has to take its own out
 * again.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTimeZone>
#include <QTranslator>

#include "ArchiveFixture.h"
#include "archive/ArchiveText.h"

namespace grubble::testing {
namespace {

namespace text = archive_text;

// Spaces and tabs around a title are cut. The domain steps in when nothing is left of it, or when
// the title only repeats the address.
TEST(ArchiveText, DisplayTitleFallsBackToTheDomain) {
    struct Case {
        std::string title, url, domain, expected;
    };
    const Case cases[] = {
        {"  News \t", "https://n.org/", "n.org", "News"},
        {"   ", "https://n.org/", "n.org", "n.org"},
        {"https://n.org/", "https://n.org/", "n.org", "n.org"},
        {"", "https://n.org/", "", ""},
        {"Line\n", "https://n.org/", "n.org", "Line\n"},  // line breaks stay
    };
    for (const Case& c : cases) {
        TabRecord tab;
        tab.title = c.title;
        tab.url = c.url;
        tab.domain = c.domain;
        EXPECT_EQ(text::displayTitle(tab).toStdString(), c.expected) << c.title;
    }
}

// The capital Ä shows that upper-casing reaches beyond ASCII. The four-byte case is one character
// that a QString holds as two code units, so taking a single QChar would cut it in half.
TEST(ArchiveText, PlaceholderIsTheDomainsFirstLetterInCapitals) {
    for (const auto& [domain, letter] : std::vector<std::pair<std::string, std::string>>{
             {"example.com", "E"},
             {"", ""},
             {"ärger.de", "Ä"},
             {"\xF0\x9F\x98\x80.ws", "\xF0\x9F\x98\x80"}}) {
        TabRecord tab;
        tab.domain = domain;
        EXPECT_EQ(text::placeholderLetter(tab).toStdString(), letter) << domain;
    }
}

// The readers' reasons reach a German desktop in German; their details, and a reason the
// table does not know, stay as they came.
TEST(ArchiveText, ImportReasonsAreInTheUsersLanguage) {
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/i18n/grubble_de")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    // A known reason has to match as a whole or fill a frame such as "is damaged: …", whose detail
    // is carried over untranslated. "is empty, oddly" begins like a known reason but must not be
    // taken for it.
    const std::pair<std::string, std::string> cases[] = {
        {"is empty", "ist leer"},
        {"is a directory", "ist ein Ordner"},
        {"was written by a newer Grubble", "wurde von einem neueren Grubble geschrieben"},
        {"cannot be read: Permission denied", "kann nicht gelesen werden: Permission denied"},
        {"is damaged: line 3 ends early", "ist beschädigt: line 3 ends early"},
        {"cannot be opened (file is not a database)",
         "kann nicht geöffnet werden (file is not a database)"},
        {"cannot be opened (", "cannot be opened ("},  // the frame without its end
        {"is empty, oddly", "is empty, oddly"},
    };
    for (const auto& [reason, shown] : cases) {
        EXPECT_EQ(text::importReason(reason).toStdString(), shown) << reason;
    }
    // The translator is shared by the whole process, and later tests expect English. The check
    // after it also shows that the translation is looked up on each call and not remembered.
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(text::importReason("is empty").toStdString(), "is empty");
}

TEST(ArchiveText, CountLine) {
    EXPECT_EQ(text::countLine(0), "Hungry");
    EXPECT_EQ(text::countLine(1), "1 item eaten");
    EXPECT_EQ(text::countLine(5), "5 items eaten");
}

TEST(ArchiveText, RelativeTimesAreAbbreviatedInTheLargestWholeUnit) {
    const QLocale english(QStringLiteral("en_US"));
    const Moment now = parseDateText("2026-03-05 12:00:00.000").value();
    using namespace std::chrono;
    // Units are cut down, never rounded up: 59 min 59 s stays "59 min.", and 15 days are 2 weeks.
    // A negative age is a moment after now and reads "in …".
    const std::pair<milliseconds, const char*> cases[] = {
        {milliseconds(300), "0 sec. ago"}, {seconds(45), "45 sec. ago"},
        {minutes(5), "5 min. ago"},        {minutes(59) + seconds(59), "59 min. ago"},
        {hours(3), "3 hr. ago"},           {hours(24 * 2), "2 days ago"},
        {hours(24 * 15), "2 wk. ago"},     {hours(24 * 400), "1 yr. ago"},
        {-minutes(2), "in 2 min."},
    };
    for (const auto& [ago, expected] : cases) {
        EXPECT_EQ(text::relativeTime(now - ago, now, english).toStdString(), expected);
    }
    EXPECT_EQ(text::sessionLabel(3, now - minutes(2), now, english).toStdString(),
              "3 tabs \u00B7 2 min. ago");
    EXPECT_EQ(text::restoreText(3), "Restore 3");
    EXPECT_EQ(text::relativeTime(now - hours(25), now, QLocale::c()), "1 day ago");
    // The user's language, not ours.
    EXPECT_EQ(text::relativeTime(now - minutes(5), now, QLocale(QStringLiteral("de_DE"))),
              QStringLiteral("vor 5 Min."));
}

TEST(ArchiveText, DayHeadersSayTodayYesterdayOrTheMediumDate) {
    const QTimeZone zone(QByteArrayLiteral("America/New_York"));
    const QLocale english(QStringLiteral("en_US"));
    // Half an hour past midnight tells calendar days from elapsed time: the start of the 5th is
    // 24.5 hours back and still "Yesterday".
    const Moment now = localMoment("2024-03-06 00:30", zone);
    const auto day = [&](const char* when) { return localMoment(when, zone); };
    EXPECT_EQ(text::dayLabel(day("2024-03-06 00:00"), now, zone, english), "Today");
    EXPECT_EQ(text::dayLabel(day("2024-03-05 00:00"), now, zone, english), "Yesterday");
    EXPECT_EQ(text::dayLabel(day("2024-03-04 00:00"), now, zone, english), "Mar 4, 2024");
    EXPECT_EQ(text::dayLabel(day("2023-12-25 00:00"), now, zone, english), "Dec 25, 2023");
}

}  // namespace
}  // namespace grubble::testing
