/*
 * Cuts a newest-first stream of tabs into days and session runs, and reports them as events. add()
 * holds back tabs that have a session until the run is known to be over, and passes others
 * straight on. Whatever is held is flushed before any later event goes out, so events keep the
 * order of the tabs. groupEveryTab() drives this from a source and calls finish() for the last run
 * and day.
 */
#include "transfer/DayGrouper.h"

#include <QDateTime>
#include <utility>

#include "archive/ArchiveText.h"

namespace grubble {

namespace {

Moment momentOf(const QDateTime& time) {
    return Moment(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

QDateTime localTime(Moment moment, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(moment.time_since_epoch().count(), zone);
}

}  // namespace

DayGrouper::DayGrouper(DayEvents& events, QTimeZone zone, QLocale locale)
    : events_(events), zone_(std::move(zone)), locale_(std::move(locale)) {}

std::string DayGrouper::sessionLabel(size_t tabCount, Moment newest, const QTimeZone& zone,
                                     const QLocale& locale) {
    const QString time = locale.toString(localTime(newest, zone).time(), QLocale::ShortFormat);
    return QStringLiteral("%1 tabs \u00B7 %2").arg(tabCount).arg(time).toStdString();
}

void DayGrouper::add(const TabRecord& tab) {
    if (!inDay_ || tab.savedAt < dayStart_ || tab.savedAt >= dayEnd_) {
        // The held run belongs to the old day, so it goes out before that day ends. A session that
        // crosses midnight is thus split into one run per day.
        flushRun();
        if (inDay_) {
            events_.dayEnded();
        }
        startDay(tab.savedAt);
    } else if (!run_.empty() && (!tab.sessionId || tab.sessionId != run_.front().sessionId)) {
        // A tab without a session also ends the run: tabs of sessions 7, 7, none, 7 come out as a
        // run of two, a lone tab and another lone tab.
        flushRun();
    }
    if (tab.sessionId) {
        run_.push_back(tab);
    } else {
        events_.loneTab(tab);
    }
}

void DayGrouper::finish() {
    flushRun();
    if (inDay_) {
        events_.dayEnded();
        inDay_ = false;
    }
}

void DayGrouper::flushRun() {
    if (run_.size() == 1) {
        events_.loneTab(run_.front());
    } else if (run_.size() > 1) {
        events_.sessionRun(run_, sessionLabel(run_.size(), run_.front().savedAt, zone_, locale_));
    }
    run_.clear();
}

void DayGrouper::startDay(Moment moment) {
    const QDate date = localTime(moment, zone_).date();
    // Both bounds come from the calendar, not from adding 24 hours, because a day on which the
    // clocks change can last 23 or 25.
    dayStart_ = momentOf(date.startOfDay(zone_));
    dayEnd_ = momentOf(date.addDays(1).startOfDay(zone_));
    inDay_ = true;
    events_.dayStarted(dayStart_,
                       archive_text::mediumDate(dayStart_, zone_, locale_).toStdString());
}

StoreStatus groupEveryTab(ExportSource& source, const ExportTarget& target, DayEvents& events) {
    std::ostream& out = *target.out;
    DayGrouper grouper(events, target.zone ? *target.zone : QTimeZone::systemTimeZone(),
                       target.locale ? *target.locale : QLocale());
    const StoreStatus read = source.forEachTab([&](const TabRecord& tab) {
        grouper.add(tab);
        return out.good();
    });
    if (!read) {
        return read;
    }
    // Reached after an early stop too, so the stream is checked only after these last events.
    grouper.finish();
    if (!out.good()) {
        return StoreError{"cannot write the export"};
    }
    return {};
}

}  // namespace grubble
