#include "shared/NotificationPoster.h"

#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <string>

#include "shared/NotificationNames.h"

namespace grubble {

namespace {

// libsystemd and everything it pulls in cost the bridge milliseconds at every start, and most
// bridge processes answer a ping and end without posting anything. So it is loaded on the first
// post, not linked.
struct SdBus {
    decltype(&sd_bus_open_user) openUser = nullptr;
    decltype(&sd_bus_emit_signal) emitSignal = nullptr;
    decltype(&sd_bus_flush) flush = nullptr;
    decltype(&sd_bus_flush_close_unref) flushCloseUnref = nullptr;

    static const SdBus* load() {
        static const SdBus* loaded = []() -> const SdBus* {
            void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!library) {
                return nullptr;
            }
            static SdBus api;
            api.openUser =
                reinterpret_cast<decltype(api.openUser)>(dlsym(library, "sd_bus_open_user"));
            api.emitSignal =
                reinterpret_cast<decltype(api.emitSignal)>(dlsym(library, "sd_bus_emit_signal"));
            api.flush = reinterpret_cast<decltype(api.flush)>(dlsym(library, "sd_bus_flush"));
            api.flushCloseUnref = reinterpret_cast<decltype(api.flushCloseUnref)>(
                dlsym(library, "sd_bus_flush_close_unref"));
            const bool complete =
                api.openUser && api.emitSignal && api.flush && api.flushCloseUnref;
            return complete ? &api : nullptr;
        }();
        return loaded;
    }
};

}  // namespace

NotificationPoster::~NotificationPoster() {
    if (bus_) {
        SdBus::load()->flushCloseUnref(bus_);
    }
}

void NotificationPoster::post(std::string_view name, std::string_view object) {
    const SdBus* api = SdBus::load();
    if (!api) {
        return;
    }
    if (!triedToConnect_) {
        triedToConnect_ = true;
        if (api->openUser(&bus_) < 0) {
            bus_ = nullptr;
        }
    }
    if (!bus_) {
        return;
    }
    const std::string nameText(name), objectText(object);
    if (api->emitSignal(bus_, notifications::kBusObjectPath, notifications::kBusInterface,
                        notifications::kBusSignal, "ss", nameText.c_str(),
                        objectText.c_str()) < 0) {
        return;
    }
    // Listeners act on these at once (the alien gulps), so don't let them sit in our queue.
    api->flush(bus_);
}

}  // namespace grubble
