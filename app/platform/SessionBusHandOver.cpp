#include "platform/SessionBusHandOver.h"

#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace grubble {

namespace {

// The answer the bus gives when no one owns the name (auto-start is off for the call).
// A bus that broke off says nothing about a running app either.
constexpr const char* kNoOwner[] = {"org.freedesktop.DBus.Error.ServiceUnknown",
                                    "org.freedesktop.DBus.Error.NameHasNoOwner",
                                    "org.freedesktop.DBus.Error.Disconnected"};
constexpr uint64_t kAnswerWithinMicroseconds = 900'000;

struct SdBus {
    decltype(&sd_bus_open_user) openUser = nullptr;
    decltype(&sd_bus_message_new_method_call) newMethodCall = nullptr;
    decltype(&sd_bus_message_set_auto_start) setAutoStart = nullptr;
    decltype(&sd_bus_message_open_container) openContainer = nullptr;
    decltype(&sd_bus_message_close_container) closeContainer = nullptr;
    decltype(&sd_bus_message_append) append = nullptr;
    decltype(&sd_bus_call) call = nullptr;
    decltype(&sd_bus_message_unref) messageUnref = nullptr;
    decltype(&sd_bus_error_free) errorFree = nullptr;
    decltype(&sd_bus_flush_close_unref) closeUnref = nullptr;

    bool loaded() const {
        return openUser && newMethodCall && setAutoStart && openContainer && closeContainer &&
               append && call && messageUnref && errorFree && closeUnref;
    }
};

template <typename T>
void find(void* library, T& function, const char* name) {
    function = reinterpret_cast<T>(dlsym(library, name));
}

bool isNoOwner(const sd_bus_error& error) {
    if (!error.name) {
        return false;
    }
    for (const char* name : kNoOwner) {
        if (std::string_view(error.name) == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

HandOver handOverToRunningApp() {
    void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return HandOver::noneRunning;
    }
    SdBus api;
    find(library, api.openUser, "sd_bus_open_user");
    find(library, api.newMethodCall, "sd_bus_message_new_method_call");
    find(library, api.setAutoStart, "sd_bus_message_set_auto_start");
    find(library, api.openContainer, "sd_bus_message_open_container");
    find(library, api.closeContainer, "sd_bus_message_close_container");
    find(library, api.append, "sd_bus_message_append");
    find(library, api.call, "sd_bus_call");
    find(library, api.messageUnref, "sd_bus_message_unref");
    find(library, api.errorFree, "sd_bus_error_free");
    find(library, api.closeUnref, "sd_bus_flush_close_unref");
    HandOver outcome = HandOver::noneRunning;
    sd_bus* bus = nullptr;
    if (api.loaded() && api.openUser(&bus) >= 0) {
        sd_bus_message* call = nullptr;
        bool built = api.newMethodCall(bus, &call, kAppBusName, kAppObjectPath,
                                       kApplicationInterface, "Activate") >= 0 &&
                     // Never start anything on the bus's behalf: only a running one counts.
                     api.setAutoStart(call, 0) >= 0 && api.openContainer(call, 'a', "{sv}") >= 0;
        // The launcher's startup id lets the desktop hand the focus over with the request.
        const char* startupId = std::getenv("DESKTOP_STARTUP_ID");
        if (built && startupId && *startupId) {
            built = api.append(call, "{sv}", "desktop-startup-id", "s", startupId) >= 0;
        }
        built = built && api.closeContainer(call) >= 0;
        if (built) {
            sd_bus_error error = SD_BUS_ERROR_NULL;
            sd_bus_message* reply = nullptr;
            const int called = api.call(bus, call, kAnswerWithinMicroseconds, &error, &reply);
            // An owner that did not answer in time is there all the same: starting a second
            // alien beside a busy first one is what this prevents.
            outcome = called >= 0 || (error.name && !isNoOwner(error)) ? HandOver::handedOver
                                                                       : HandOver::noneRunning;
            api.errorFree(&error);
            if (reply) {
                api.messageUnref(reply);
            }
        }
        if (call) {
            api.messageUnref(call);
        }
        api.closeUnref(bus);
    }
    // The library stays loaded: it is small, and the app may load it again for its own posts.
    return outcome;
}

}  // namespace grubble
