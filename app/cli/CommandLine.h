#pragma once

#include <chrono>

namespace grubble {

// The app's commands (--help, --version, export, import, backup): no display, no window, no
// running app needed, and none is started or activated. Makes its own QCoreApplication. The
// process's exit status: 0, or 2 for a usage error or a file that could not be handled. A
// command happens at `now`: its export, import and backup are dated then.
int runCommandLine(int argc, char** argv, std::chrono::system_clock::time_point now);

}  // namespace grubble
