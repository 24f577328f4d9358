#pragma once

#include <QString>
#include <QVariantMap>
#include <algorithm>
#include <string>
#include <vector>

#include "analytics/Analytics.h"
#include "platform/VirtualClock.h"

namespace grubble::testing {

// Every event the app records, whether or not the user opted in, as "name key=value ...".
class RecordingAnalytics : public Analytics {
public:
    // Its own clock: nothing it records is sent, so no time of it is ever read.
    RecordingAnalytics() : Analytics(unusedClock()) {}

    void track(const QString& event, const QVariantMap& properties = {}) override {
        QString line = event;
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            line += QStringLiteral(" %1=%2").arg(it.key(), it.value().toString());
        }
        events.push_back(line.toStdString());
    }
    bool has(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    std::vector<std::string> events;

private:
    static Clock& unusedClock() {
        static VirtualClock clock;
        return clock;
    }
};

}  // namespace grubble::testing
