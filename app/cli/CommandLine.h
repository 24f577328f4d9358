#pragma once

namespace grubble {

// The app's commands (--help, --version, export, import, backup): no display, no window, no
// running app needed, and none is started or activated. Makes its own QCoreApplication. The
// process's exit status: 0, or 2 for a usage error or a file that could not be handled.
int runCommandLine(int argc, char** argv);

}  // namespace grubble
