#include "Analytics.h"

#include <QSettings>
#include <QUuid>
#include <utility>

#include "AnalyticsClient.h"
#include "QtClock.h"
#include "UserDefaults.h"

namespace grubble {

namespace {

const char* const kDefaultHost = "https://analytics.grubble.app";
const char* const kDefaultProjectKey = "grubble-desktop";

bool optedIn() {
    return userDefaults().value(QLatin1String(Analytics::kOptInKey), false).toBool();
}

}  // namespace

Analytics::Analytics(QObject* parent) : QObject(parent) {
    start();
}

Analytics::Analytics(Clock& clock, QObject* parent) : QObject(parent), clock_(&clock) {
    start();
}

Analytics::~Analytics() = default;

void Analytics::start() {
    if (optedIn()) {
        setUp();
    }
}

void Analytics::setUp() {
    if (clock_ == nullptr) {
        // Made only now: a user who never opts in costs not even an idle timer.
        ownClock_ = std::make_unique<QtClock>();
        clock_ = ownClock_.get();
    }
    const QSettings stored = userDefaults();
    AnalyticsClient::Configuration configuration{
        stored.value(QLatin1String(kHostKey), QLatin1String(kDefaultHost)).toString(),
        stored.value(QLatin1String(kProjectKeyKey), QLatin1String(kDefaultProjectKey)).toString(),
        // A restart after opting in carries on with the stored identity, without identify.
        persistedDistinctId(),
    };
    client_ = std::make_unique<AnalyticsClient>(std::move(configuration), *clock_, this);
    configured_ = true;
}

void Analytics::enable() {
    userDefaults().setValue(QLatin1String(kOptInKey), true);
    if (!configured_) {
        setUp();
    }
    client_->optIn();
    client_->identify(persistedDistinctId());
}

void Analytics::disable() {
    userDefaults().setValue(QLatin1String(kOptInKey), false);
    if (client_ != nullptr) {
        client_->optOut();
        client_->reset();
    }
}

QString Analytics::persistedDistinctId() {
    QSettings stored = userDefaults();
    const QString existing = stored.value(QLatin1String(kDistinctIdKey)).toString();
    if (!existing.isEmpty()) {
        return existing;
    }
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    stored.setValue(QLatin1String(kDistinctIdKey), made);
    return made;
}

void Analytics::track(const QString& event, const QVariantMap& properties) {
    // The choice is read afresh for every event: switching off (even by editing the settings
    // file) stops the very next one.
    if (client_ == nullptr || !optedIn()) {
        return;
    }
    client_->capture(event, properties, timestamp_());
}

bool Analytics::isConfigured() const {
    return configured_;
}

void Analytics::setTimestampSource(std::function<QDateTime()> source) {
    timestamp_ = std::move(source);
}

int Analytics::pendingEventCount() const {
    return client_ != nullptr ? client_->pendingCount() : 0;
}

}  // namespace grubble
