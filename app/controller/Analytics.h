#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace grubble {

// Anonymous usage events, strictly opt-in: every event checks the user's choice
// ("analyticsOptIn") when it is recorded, and nothing is sent, no connection opened and no
// identifier made while that choice is not true. The only way any part of the app records an
// event. Main thread only.
class Analytics : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kOptInKey = "analyticsOptIn";
    static constexpr const char* kDistinctIdKey = "analyticsDistinctId";
    static constexpr const char* kHostKey = "analyticsHost";
    static constexpr const char* kProjectKeyKey = "analyticsProjectKey";

    // Sets the client up when the user has opted in.
    explicit Analytics(QObject* parent = nullptr);
    ~Analytics() override;

    // Opt in: stores the choice, sets the client up once per process, identifies it.
    void enable();
    // Opt out: stores the choice, stops sending and forgets the identity.
    void disable();
    // The anonymous identifier, made and stored the first time it is asked for.
    QString persistedDistinctId();
    // Records one event when the user has opted in; does nothing otherwise. Never blocks.
    void track(const QString& event, const QVariantMap& properties = {});

    bool isConfigured() const;
};

}  // namespace grubble
