// The Grubble executable: its commands, or the desktop app, which it becomes (exec, same process)
// only when the app is what was asked for and no Grubble runs in this session yet.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/CommandLine.h"
#include "platform/SessionBusHandOver.h"

namespace {

constexpr const char* kDesktopProgram = "GrubbleDesktop";

// Beside the executable, wherever it was installed or built.
std::filesystem::path desktopProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(".") : self.parent_path()) / kDesktopProgram;
}

int runDesktopApp(char** argv) {
    const std::filesystem::path program = desktopProgram();
    // argv[0] stays as it was: the windows' class and the app's name come from it.
    execv(program.c_str(), argv);
    std::fprintf(stderr, "Grubble cannot start: %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        return grubble::runCommandLine(argc, argv, std::chrono::system_clock::now());
    }
    if (grubble::handOverToRunningApp() == grubble::HandOver::handedOver) {
        return 0;
    }
    return runDesktopApp(argv);
}
