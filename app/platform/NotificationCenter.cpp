/*
 * Turns notification names into typed signals, so listeners connect to a signal instead of
 * comparing strings. Notifications raised inside the app enter through `deliver`; those from the
 * bus pass a filter first and then take the same path.
 */
#include "platform/NotificationCenter.h"

#include "shared/NotificationNames.h"

namespace grubble {

bool NotificationCenter::deliver(const QString& name, const QString& object) {
    namespace n = notifications;
    // Names must match exactly. The payload is passed on as text where the signal takes one and
    // dropped otherwise.
    if (name == QLatin1String(n::kDidFeedTab)) {
        emit didFeedTab();
    } else if (name == QLatin1String(n::kDidFeedBatch)) {
        emit didFeedBatch(object);
    } else if (name == QLatin1String(n::kSaveFailed)) {
        emit saveFailed();
    } else if (name == QLatin1String(n::kTabCount)) {
        emit tabCount(object);
    } else if (name == QLatin1String(n::kRefusedFeedWhileSleeping)) {
        emit refusedFeedWhileSleeping();
    } else if (name == QLatin1String(n::kTabClosedFromWindow)) {
        emit tabClosedFromWindow(object);
    } else if (name == QLatin1String(n::kArchiveChanged)) {
        emit archiveChanged();
    } else if (name == QLatin1String(n::kResetPosition)) {
        emit resetPosition();
    } else if (name == QLatin1String(n::kDidFeedImage)) {
        emit didFeedImage();
    } else {
        // An unknown name emits nothing, and the caller is told so.
        return false;
    }
    return true;
}

bool NotificationCenter::deliverFromBus(const QString& name, const QString& object) {
    namespace n = notifications;
    // These two are accepted from within the process alone, as when the settings call `deliver`
    // directly; from the bus they are treated like unknown names.
    if (name == QLatin1String(n::kResetPosition) || name == QLatin1String(n::kDidFeedImage)) {
        return false;
    }
    return deliver(name, object);
}

}  // namespace grubble
