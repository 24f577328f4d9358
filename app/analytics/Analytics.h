#pragma once

#include <QString>
#include <QVariantMap>

namespace grubble {

// Anonymous usage events, strictly opt-in: the only way any part of the app records one. What
// the parts see; UsageAnalytics sends them, and tests record them. Main thread only.
class Analytics {
public:
    virtual ~Analytics() = default;

    // Records one event when the user has opted in; does nothing otherwise. Never blocks.
    virtual void track(const QString& event, const QVariantMap& properties = {}) = 0;
    // Whether the user has opted in: what the settings panel shows.
    virtual bool isOptedIn() const = 0;
    // Stores the user's choice: opting in starts sending, opting out stops it and forgets the
    // identity.
    virtual void setOptedIn(bool on) = 0;
};

}  // namespace grubble
