#include "analytics/Analytics.h"

#include <QSettings>
#include <QUuid>
#include <utility>

#include "analytics/AnalyticsClient.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

namespace grubble {

namespace {

bool optedIn() {
    return readFlag(userDefaults(), settings::kAnalyticsOptIn);
}

}  // namespace

Analytics::Analytics(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {
    start();
}

Analytics::~Analytics() = default;

void Analytics::start() {
    if (optedIn()) {
        setUp();
    }
}

void Analytics::setUp() {
    const QSettings stored = userDefaults();
    AnalyticsClient::Configuration configuration{
        // A host that is no web site gets nothing (the client sends nowhere).
        readWebAddress(stored, settings::kAnalyticsHost).value_or(QString()),
        readText(stored, settings::kAnalyticsProjectKey),
        // A restart after opting in carries on with the stored identity, without identify.
        persistedDistinctId(),
    };
    client_ = std::make_unique<AnalyticsClient>(std::move(configuration), clock_, this);
    configured_ = true;
}

bool Analytics::isOptedIn() const {
    return optedIn();
}

void Analytics::enable() {
    QSettings stored = userDefaults();
    writeFlag(stored, settings::kAnalyticsOptIn, true);
    if (!configured_) {
        setUp();
    }
    client_->optIn();
    client_->identify(persistedDistinctId());
}

void Analytics::disable() {
    QSettings stored = userDefaults();
    writeFlag(stored, settings::kAnalyticsOptIn, false);
    if (client_ != nullptr) {
        client_->optOut();
        client_->reset();
    }
}

QString Analytics::persistedDistinctId() {
    QSettings stored = userDefaults();
    const QString existing = readText(stored, settings::kAnalyticsDistinctId);
    if (!existing.isEmpty()) {
        return existing;
    }
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    stored.setValue(settingName(settings::kAnalyticsDistinctId), made);
    return made;
}

void Analytics::track(const QString& event, const QVariantMap& properties) {
    // The choice is read afresh for every event: switching off (even by editing the settings
    // file) stops the very next one.
    if (client_ == nullptr || !optedIn()) {
        return;
    }
    const auto wall = clock_.wallMoment();
    client_->capture(event, properties,
                     QDateTime::fromMSecsSinceEpoch(wall.time_since_epoch().count(), Qt::UTC));
}

bool Analytics::isConfigured() const {
    return configured_;
}

int Analytics::pendingEventCount() const {
    return client_ != nullptr ? client_->pendingCount() : 0;
}

}  // namespace grubble
