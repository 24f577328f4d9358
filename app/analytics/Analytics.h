#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace grubble {

class AnalyticsClient;
class Clock;

// Anonymous usage events, strictly opt-in: every event checks the user's choice
// ("analyticsOptIn") when it is recorded, and nothing is sent, no connection opened and no
// identifier made while that choice is not true. The only way any part of the app records an
// event. Main thread only.
class Analytics : public QObject {
    Q_OBJECT
public:
    // Sets the client up when the user has opted in. Events take their moment from `clock`'s
    // wall time and requests time out on it; it must outlive this.
    explicit Analytics(Clock& clock, QObject* parent = nullptr);
    ~Analytics() override;

    // Opt in: stores the choice, sets the client up once per process, identifies it.
    void enable();
    // Opt out: stores the choice, stops sending and forgets the identity.
    void disable();
    // The anonymous identifier, made and stored the first time it is asked for.
    QString persistedDistinctId();
    // Records one event when the user has opted in; does nothing otherwise. Never blocks.
    // Virtual so a test of the app can record what it tracks.
    virtual void track(const QString& event, const QVariantMap& properties = {});

    // Whether the user has opted in: what the settings panel shows.
    virtual bool isOptedIn() const;

    bool isConfigured() const;

    // Events recorded but neither delivered nor dropped yet.
    int pendingEventCount() const;

private:
    void start();
    void setUp();

    Clock& clock_;
    std::unique_ptr<AnalyticsClient> client_;
    bool configured_ = false;
};

}  // namespace grubble
