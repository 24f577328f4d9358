// A second launch while Grubble runs (the autostart entry plus a click in the menu): from its
// start to its exit, having handed over to the running app, which opens its archive. Run by
// bench/hand-over on a virtual display with a window manager and a session bus of its own.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "BudgetReport.h"
#include "ChildProcess.h"
#include "TempDir.h"

using namespace grubble;

namespace {

namespace fs = std::filesystem;

// Runs the program to its end; its wall time in milliseconds, or -1 when it failed.
double timedRun(const std::vector<std::string>& argv, std::vector<std::string>& env,
                bool quiet = false) {
    std::vector<std::string> args = argv;
    std::vector<char*> a = testing::execArray(args);
    std::vector<char*> e = testing::execArray(env);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            if (FILE* sink = std::fopen("/dev/null", "w")) {
                dup2(fileno(sink), 1);
                dup2(fileno(sink), 2);
            }
        }
        execve(a[0], a.data(), e.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

bool nameOwned(std::vector<std::string>& env) {
    return timedRun({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=com.grubble.app",
                     "/com/grubble/app", "org.freedesktop.DBus.Peer.Ping"},
                    env, true) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    const std::string grubble = (bin / "Grubble").string();
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    testing::TempDir home;
    std::vector<std::string> env = testing::environmentWith({
        {"HOME", home.path().string()},
        {"XDG_DATA_HOME", (home.path() / "data").string()},
        {"XDG_CONFIG_HOME", (home.path() / "config").string()},
        {"XDG_CACHE_HOME", (home.path() / "cache").string()},
    });
    fs::create_directories(home.path() / "config" / "com.grubble");
    if (FILE* settings =
            std::fopen((home.path() / "config/com.grubble/Grubble.conf").c_str(), "w")) {
        std::fputs("[General]\nonboardingComplete=true\n", settings);
        std::fclose(settings);
    }
    std::vector<std::string> args{grubble};
    std::vector<char*> a = testing::execArray(args);
    std::vector<char*> e = testing::execArray(env);
    const pid_t first = fork();
    if (first == 0) {
        execve(a[0], a.data(), e.data());
        _exit(127);
    }
    // The running app is there once it answers on its name.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!nameOwned(env)) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "the app never took its name on the bus\n");
            kill(first, SIGTERM);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = timedRun({grubble}, env);
        if (ms < 0) {
            std::fprintf(stderr, "a second launch failed\n");
            break;
        }
        times.push_back(ms);
    }
    bench::judged("a second launch: start to exit, handed over", times, "ms", 150);
    bench::judgedValue("  its slowest", bench::maxOf(times), "ms", 150);
    kill(first, SIGTERM);
    waitpid(first, nullptr, 0);
    return 0;
}
