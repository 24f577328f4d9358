/*
 * Keeps the opt-in choice and the identity in the stored settings and passes events to an
 * AnalyticsClient that is built only once the user has opted in. That client then stays for the
 * life of this object: opting out silences it, and opting in again wakes the same one.
 */
#include "analytics/UsageAnalytics.h"

#include <QSettings>
#include <QUuid>
#include <utility>

#include "analytics/AnalyticsClient.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

namespace grubble {

UsageAnalytics::UsageAnalytics(Clock& clock, const UserDefaults& defaults, QObject* parent)
    : QObject(parent), clock_(clock), defaults_(defaults) {
    if (isOptedIn()) {
        setUp();
    }
}

UsageAnalytics::~UsageAnalytics() = default;

void UsageAnalytics::setUp() {
    const QSettings stored = defaults_.open();
    AnalyticsClient::Configuration configuration{
        // A host that is no web site gets nothing (the client sends nowhere).
        readWebAddress(stored, settings::kAnalyticsHost).value_or(QString()),
        readText(stored, settings::kAnalyticsProjectKey),
        // A restart after opting in carries on with the stored identity, without identify.
        persistedDistinctId(),
    };
    // The host and key are copied in here and setUp() runs once, so later edits to them wait for
    // the next start.
    client_ = std::make_unique<AnalyticsClient>(std::move(configuration), clock_, this);
    configured_ = true;
}

bool UsageAnalytics::isOptedIn() const {
    return readFlag(defaults_.open(), settings::kAnalyticsOptIn);
}

void UsageAnalytics::setOptedIn(bool on) {
    if (on) {
        enable();
    } else {
        disable();
    }
}

void UsageAnalytics::enable() {
    QSettings stored = defaults_.open();
    writeFlag(stored, settings::kAnalyticsOptIn, true);
    if (!configured_) {
        setUp();
    }
    // Both calls matter after an earlier disable(): optIn() lifts the client's block, and
    // identify() replaces the identity reset() cleared, without which capture() drops events.
    client_->optIn();
    client_->identify(persistedDistinctId());
}

void UsageAnalytics::disable() {
    QSettings stored = defaults_.open();
    writeFlag(stored, settings::kAnalyticsOptIn, false);
    if (client_ != nullptr) {
        // Empties the queue and aborts the request in flight, so events captured earlier stop too.
        client_->optOut();
        client_->reset();
    }
}

QString UsageAnalytics::persistedDistinctId() {
    QSettings stored = defaults_.open();
    const QString existing = readText(stored, settings::kAnalyticsDistinctId);
    if (!existing.isEmpty()) {
        return existing;
    }
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Stored at once, so the next call returns this same identity instead of making another.
    stored.setValue(settingName(settings::kAnalyticsDistinctId), made);
    return made;
}

void UsageAnalytics::track(const QString& event, const QVariantMap& properties) {
    // The choice is read afresh for every event: switching off (even by editing the settings
    // file) stops the very next one.
    if (client_ == nullptr || !isOptedIn()) {
        return;
    }
    // Taken when the event happens, since it may wait in the queue before it is sent.
    const auto wall = clock_.wallMoment();
    client_->capture(event, properties,
                     QDateTime::fromMSecsSinceEpoch(wall.time_since_epoch().count(), Qt::UTC));
}

bool UsageAnalytics::isConfigured() const {
    return configured_;
}

int UsageAnalytics::pendingEventCount() const {
    return client_ != nullptr ? client_->pendingCount() : 0;
}

}  // namespace grubble
