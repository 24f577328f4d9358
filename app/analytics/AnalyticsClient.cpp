#include "analytics/AnalyticsClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <utility>

#include "platform/UserDefaults.h"

namespace grubble {

namespace {

QString wireTimestamp(const QDateTime& at) {
    return at.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

}  // namespace

AnalyticsClient::AnalyticsClient(Configuration configuration, Clock& clock, QObject* parent)
    : QObject(parent),
      endpoint_(captureEndpoint(configuration.host)),
      projectKey_(std::move(configuration.projectKey)),
      distinctId_(std::move(configuration.distinctId)),
      timeout_(clock) {}

AnalyticsClient::~AnalyticsClient() {
    queue_.clear();
    abandonInFlight();
}

QUrl AnalyticsClient::captureEndpoint(const QString& host) {
    QString base = host.trimmed();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    // Only the web: a hand-edited host must not turn events into file writes or other schemes.
    if (!isWebSite(base)) {
        return {};
    }
    return QUrl(base + QStringLiteral("/capture/"), QUrl::StrictMode);
}

void AnalyticsClient::optIn() {
    optedOut_ = false;
}

void AnalyticsClient::optOut() {
    optedOut_ = true;
    queue_.clear();
    abandonInFlight();
}

void AnalyticsClient::identify(const QString& distinctId) {
    distinctId_ = distinctId;
}

void AnalyticsClient::reset() {
    distinctId_.clear();
}

void AnalyticsClient::capture(const QString& event, const QVariantMap& properties,
                              const QDateTime& at) {
    if (optedOut_ || endpoint_.isEmpty() || distinctId_.isEmpty()) {
        return;
    }
    if (static_cast<int>(queue_.size()) >= kMaxQueued) {
        return;
    }
    // The body is made now, so the event keeps the identity and time it was recorded with.
    const QJsonObject body{
        {QStringLiteral("api_key"), projectKey_},
        {QStringLiteral("event"), event},
        {QStringLiteral("distinct_id"), distinctId_},
        {QStringLiteral("properties"), QJsonObject::fromVariantMap(properties)},
        {QStringLiteral("timestamp"), wireTimestamp(at)},
    };
    queue_.push_back(QJsonDocument(body).toJson(QJsonDocument::Compact));
    sendNext();
}

int AnalyticsClient::pendingCount() const {
    return static_cast<int>(queue_.size()) + (inFlight_ != nullptr ? 1 : 0);
}

void AnalyticsClient::sendNext() {
    if (inFlight_ != nullptr || queue_.empty() || optedOut_) {
        return;
    }
    if (network_ == nullptr) {
        network_ = new QNetworkAccessManager(this);
    }
    QNetworkRequest request(endpoint_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // An answer that points elsewhere is not a delivery; the event goes no further.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const QByteArray body = std::move(queue_.front());
    queue_.pop_front();
    QNetworkReply* reply = network_->post(request, body);
    inFlight_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
    timeout_.startOnce(kRequestTimeoutSeconds, [this] {
        if (inFlight_ != nullptr) {
            inFlight_->abort();  // finishes the reply, which moves on to the next event
        }
    });
}

void AnalyticsClient::finished(QNetworkReply* reply) {
    // Delivered or not, this event is done: failures are dropped, never retried.
    reply->deleteLater();
    if (reply != inFlight_) {
        return;
    }
    inFlight_ = nullptr;
    timeout_.stop();
    sendNext();
}

void AnalyticsClient::abandonInFlight() {
    timeout_.stop();
    if (inFlight_ == nullptr) {
        return;
    }
    QNetworkReply* reply = std::exchange(inFlight_, nullptr);
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

}  // namespace grubble
