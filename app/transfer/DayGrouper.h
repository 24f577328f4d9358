#pragma once

#include <QLocale>
#include <QTimeZone>
#include <string>
#include <vector>

#include "shared/Records.h"
#include "transfer/ExportWriter.h"

namespace grubble {

// What DayGrouper reports, in the order of the archive (newest first). Labels are UTF-8.
class DayEvents {
public:
    virtual ~DayEvents() = default;
    // `start` is the day's first moment in the grouping's zone; `label` its medium date.
    virtual void dayStarted(Moment start, const std::string& label) = 0;
    // Two or more adjacent tabs of one session, newest first; `label` is "N tabs · <time>".
    virtual void sessionRun(const std::vector<TabRecord>& tabs, const std::string& label) = 0;
    virtual void loneTab(const TabRecord& tab) = 0;
    virtual void dayEnded() = 0;
};

// Groups the newest-first tab stream as the archive shows it: by day in a zone, and within a
// day into runs of adjacent tabs of one session (a run of one is a lone tab). Holds at most the
// current run, so an export costs the memory of its largest run, not of the archive.
class DayGrouper {
public:
    DayGrouper(DayEvents& events, QTimeZone zone, QLocale locale);

    // The next tab, older than (or as old as) the one before.
    void add(const TabRecord& tab);
    // Reports what is still held and ends the last day; call once after the last tab.
    void finish();

    // "3 tabs · 2:05 PM": the count and the newest tab's time in the locale's short format.
    static std::string sessionLabel(size_t tabCount, Moment newest, const QTimeZone& zone,
                                    const QLocale& locale);

private:
    void flushRun();
    void startDay(Moment moment);

    DayEvents& events_;
    const QTimeZone zone_;
    const QLocale locale_;
    bool inDay_ = false;
    // The current day as [dayStart_, dayEnd_), so most tabs need no date arithmetic.
    Moment dayStart_{};
    Moment dayEnd_{};
    std::vector<TabRecord> run_;
};

// Every listed tab of `source`, grouped into `events` in `target`'s zone and locale: what the
// grouping writers share. Fails when the source cannot be read or the output took no more.
StoreStatus groupEveryTab(ExportSource& source, const ExportTarget& target, DayEvents& events);

}  // namespace grubble
