#pragma once

namespace grubble {

// One Grubble per desktop session: before a second one loads anything, it asks the running
// one (the owner of "com.grubble.app" on the session bus) to come forward through
// org.freedesktop.Application.Activate, and then has nothing more to do. Plain sd-bus, loaded
// only when called: the command line never pays for it.
enum class HandOver {
    // A Grubble runs in this session and was asked to come forward (or owns the name but did
    // not answer within a second: it is there all the same).
    handedOver,
    // None runs, or there is no session bus: this process is the app.
    noneRunning,
};
HandOver handOverToRunningApp();

// The names both sides use.
inline constexpr const char* kAppBusName = "com.grubble.app";
inline constexpr const char* kAppObjectPath = "/com/grubble/app";
inline constexpr const char* kApplicationInterface = "org.freedesktop.Application";

}  // namespace grubble
