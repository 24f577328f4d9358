#include "Analytics.h"

namespace grubble {

Analytics::Analytics(QObject* parent) : QObject(parent) {}
Analytics::~Analytics() = default;
void Analytics::enable() {}
void Analytics::disable() {}
QString Analytics::persistedDistinctId() {
    return {};
}
void Analytics::track(const QString&, const QVariantMap&) {}
bool Analytics::isConfigured() const {
    return false;
}

}  // namespace grubble
