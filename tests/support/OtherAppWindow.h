#pragma once

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"

namespace grubble::testing {

// A window of another process: the X11TestWindow tool (tests/platform/tools), started with
// `arguments`; it goes when this object does.
class OtherAppWindow {
public:
    OtherAppWindow(const std::string& tool, std::vector<std::string> arguments)
        : process_(tool, {.arguments = std::move(arguments), .environment = {}}) {}
    ~OtherAppWindow() { kill(); }
    OtherAppWindow(const OtherAppWindow&) = delete;
    OtherAppWindow& operator=(const OtherAppWindow&) = delete;

    pid_t pid() const { return process_.pid(); }

    // Waits until the window manager manages the window; its X id, or 0.
    uint32_t waitManaged() {
        std::string line;
        while (line.empty() || line.back() != '\n') {
            const auto byte = process_.read(1, std::chrono::seconds(15));
            if (!byte) {
                return 0;
            }
            line += *byte;
        }
        if (line.rfind("ready ", 0) != 0) {
            return 0;
        }
        return static_cast<uint32_t>(
            std::strtoul(line.c_str() + std::strlen("ready "), nullptr, 10));
    }

    void kill() {
        if (!killed_) {
            ::kill(process_.pid(), SIGKILL);
            process_.wait();
            killed_ = true;
        }
    }

private:
    ChildProcess process_;
    bool killed_ = false;
};

}  // namespace grubble::testing
