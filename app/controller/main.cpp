// The Grubble executable: its commands, or the desktop app, which it loads only when the app is
// what was asked for and no Grubble runs in this session yet.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "CommandLine.h"
#include "SessionBusHandOver.h"

namespace {

constexpr const char* kDesktopLibrary = "libgrubble-desktop.so";
constexpr const char* kDesktopEntry = "grubbleRunDesktopApp";

// Beside the executable, wherever it was installed or built.
std::filesystem::path desktopLibrary() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(".") : self.parent_path()) / kDesktopLibrary;
}

int runDesktopApp(int argc, char** argv) {
    const std::filesystem::path library = desktopLibrary();
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "Grubble cannot start: %s\n", dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, kDesktopEntry));
    if (!entry) {
        std::fprintf(stderr, "Grubble cannot start: %s has no %s\n", library.c_str(),
                     kDesktopEntry);
        return 1;
    }
    return entry(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        return grubble::runCommandLine(argc, argv);
    }
    if (grubble::handOverToRunningApp() == grubble::HandOver::handedOver) {
        return 0;
    }
    return runDesktopApp(argc, argv);
}
