#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <deque>

#include "platform/Clock.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace grubble {

// Our own small product-analytics client. Each captured event becomes one JSON POST to
// <host>/capture/, sent one at a time in the order captured. Delivery is best effort: an event
// whose request fails, is refused or hangs past the timeout is dropped and the next one goes
// out; nothing is retried. It records nothing on its own (no lifecycle events), and makes no
// network object and opens no connection until it has something to send. Main thread only.
class AnalyticsClient : public QObject {
    Q_OBJECT
public:
    struct Configuration {
        QString host;
        QString projectKey;
        // Attributed to events until identify() or reset() changes it.
        QString distinctId;
    };

    // Events waiting behind the one in flight; newer events beyond this are dropped, so a
    // host that is down for a day cannot grow the queue without bound.
    static constexpr int kMaxQueued = 100;
    // How long one request may take, from being sent to its answer.
    static constexpr double kRequestTimeoutSeconds = 5;

    // `clock` times requests out; it must outlive the client.
    AnalyticsClient(Configuration configuration, Clock& clock, QObject* parent = nullptr);
    ~AnalyticsClient() override;

    void optIn();
    // Stops sending at once: what is queued is dropped and the request in flight abandoned.
    void optOut();
    void identify(const QString& distinctId);
    // Forgets the identity; events captured without one are dropped.
    void reset();
    void capture(const QString& event, const QVariantMap& properties, const QDateTime& at);

    // Events captured and neither delivered nor dropped yet, the one in flight included.
    int pendingCount() const;
    // Where events go: <host>/capture/, or empty when the host is not an http(s) address.
    static QUrl captureEndpoint(const QString& host);

private:
    void sendNext();
    void finished(QNetworkReply* reply);
    void abandonInFlight();

    QUrl endpoint_;
    QString projectKey_;
    QString distinctId_;
    bool optedOut_ = false;
    std::deque<QByteArray> queue_;
    QNetworkAccessManager* network_ = nullptr;
    QNetworkReply* inFlight_ = nullptr;
    ClockTimer timeout_;
};

}  // namespace grubble
