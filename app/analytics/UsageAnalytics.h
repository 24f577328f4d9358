#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

#include "analytics/Analytics.h"

namespace grubble {

class AnalyticsClient;
class Clock;
class UserDefaults;

// The app's analytics: every event checks the user's choice ("analyticsOptIn") when it is
// recorded, and nothing is sent, no connection opened and no identifier made while that choice
// is not true. Main thread only.
class UsageAnalytics : public QObject, public Analytics {
    Q_OBJECT
public:
    // Sets the client up when the user has opted in. Events take their moment from `clock`'s
    // wall time and requests time out on it; the choice, the identity and where events go are
    // kept in `defaults`. Both must outlive this.
    UsageAnalytics(Clock& clock, const UserDefaults& defaults, QObject* parent = nullptr);
    ~UsageAnalytics() override;

    void track(const QString& event, const QVariantMap& properties = {}) override;
    bool isOptedIn() const override;
    // Opting in sets the client up once per process and identifies it.
    void setOptedIn(bool on) override;

    // The anonymous identifier, made and stored the first time it is asked for.
    QString persistedDistinctId();
    bool isConfigured() const;
    // Events recorded but neither delivered nor dropped yet.
    int pendingEventCount() const;

private:
    void setUp();
    void enable();
    void disable();

    Clock& clock_;
    const UserDefaults& defaults_;
    std::unique_ptr<AnalyticsClient> client_;
    bool configured_ = false;
};

}  // namespace grubble
