#pragma once

#include <QString>
#include <QVariantMap>
#include <algorithm>
#include <string>
#include <vector>

#include "analytics/Analytics.h"

namespace grubble::testing {

// Every event the app records, whether or not the user opted in, as "name key=value ...";
// the choice is its own, and sends nothing either way.
class RecordingAnalytics : public Analytics {
public:
    void track(const QString& event, const QVariantMap& properties = {}) override {
        QString line = event;
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            line += QStringLiteral(" %1=%2").arg(it.key(), it.value().toString());
        }
        events.push_back(line.toStdString());
    }
    bool isOptedIn() const override { return optedIn; }
    void setOptedIn(bool on) override { optedIn = on; }

    bool has(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    std::vector<std::string> events;
    bool optedIn = false;
};

}  // namespace grubble::testing
