#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace grubble::testing {

class TempDir;

// A private X server (Xvfb) on a free display, and optionally the openbox window manager on it,
// for tests of real windows. Both are up when the constructor returns (it throws
// std::runtime_error when they do not come up) and end with the session.
//
//     XvfbSession session({.windowManager = true});
//     setenv("DISPLAY", session.display().c_str(), 1);
class XvfbSession {
public:
    struct Options {
        // openbox, an EWMH window manager: client lists, desktops, full-screen requests.
        bool windowManager = false;
        int width = 1920;
        int height = 1080;
        int depth = 24;
    };

    XvfbSession();
    explicit XvfbSession(const Options& options);
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

    // Ends the window manager and the server now, as when a session goes away under its
    // clients. The destructor does it otherwise.
    void stop();

private:
    struct Process {
        pid_t pid = -1;
        int output = -1;  // our end of its standard output
    };
    static void end(Process& process);

    std::string display_;
    std::unique_ptr<TempDir> config_;
    Process server_;
    Process windowManager_;
};

}  // namespace grubble::testing
