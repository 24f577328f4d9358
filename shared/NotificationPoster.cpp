#include "NotificationPoster.h"

#include <systemd/sd-bus.h>

#include <string>

#include "NotificationNames.h"

namespace grubble {

NotificationPoster::~NotificationPoster() {
    if (bus_) {
        sd_bus_flush_close_unref(bus_);
    }
}

void NotificationPoster::post(std::string_view name, std::string_view object) {
    if (!triedToConnect_) {
        triedToConnect_ = true;
        if (sd_bus_open_user(&bus_) < 0) {
            bus_ = nullptr;
        }
    }
    if (!bus_) {
        return;
    }
    const std::string nameText(name), objectText(object);
    if (sd_bus_emit_signal(bus_, notifications::kBusObjectPath, notifications::kBusInterface,
                           notifications::kBusSignal, "ss", nameText.c_str(),
                           objectText.c_str()) < 0) {
        return;
    }
    // Listeners act on these at once (the alien gulps), so don't let them sit in our queue.
    sd_bus_flush(bus_);
}

}  // namespace grubble
