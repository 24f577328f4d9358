#include "XvfbSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

extern char** environ;

namespace grubble::testing {

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A loaded machine may take a while to start an X server; a broken one should still fail.
constexpr auto kStartDeadline = 30s;
constexpr auto kEndDeadline = 5s;

// Starts `arguments` with its output on a pipe we read, its input and errors on /dev/null, and
// `environment` on top of ours. posix_spawn: safe even when the test already runs threads.
bool spawn(const std::vector<std::string>& arguments,
           const std::map<std::string, std::string>& environment, pid_t& pid, int& output) {
    std::vector<std::string> env = environmentWith({environment.begin(), environment.end()});
    std::vector<std::string> args = arguments;
    std::vector<char*> argv = execArray(args), envp = execArray(env);

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (failed != 0) {
        close(pipeEnds[0]);
        pid = -1;
        return false;
    }
    output = pipeEnds[0];
    return true;
}

// The first line the process writes, without its line break; nothing when it ends or stays
// silent until the deadline.
std::optional<std::string> readLine(int fd, SteadyClock::time_point end) {
    std::string line;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, remainingMs(end));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return std::nullopt;
        char c;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        line.push_back(c);
    }
}

}  // namespace

XvfbSession::XvfbSession() : XvfbSession(Options{}) {}

XvfbSession::XvfbSession(const Options& options) {
    const auto end = SteadyClock::now() + kStartDeadline;
    // -displayfd: the server picks a free display itself and writes its number once it accepts
    // clients, so neither a guessed number nor a polling loop is needed. -noreset: the server
    // keeps its state when its last client leaves.
    const std::string screen = std::to_string(options.width) + "x" +
                               std::to_string(options.height) + "x" + std::to_string(options.depth);
    if (!spawn({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
               {}, server_.pid, server_.output)) {
        throw std::runtime_error("XvfbSession: cannot start Xvfb");
    }
    const auto number = readLine(server_.output, end);
    if (!number || number->empty()) {
        stop();
        throw std::runtime_error("XvfbSession: Xvfb did not report a display");
    }
    display_ = ":" + *number;

    if (options.windowManager) {
        // openbox runs its startup command once it manages the screen and has published the
        // EWMH root properties: the line it prints is the sign it is ready. A config directory
        // of our own keeps the user's openbox settings out of the tests.
        config_ = std::make_unique<TempDir>();
        const std::string readyLine = "openbox-ready";
        if (!spawn({"openbox", "--sm-disable", "--startup", "echo " + readyLine},
                   {{"DISPLAY", display_}, {"XDG_CONFIG_HOME", config_->path().string()}},
                   windowManager_.pid, windowManager_.output)) {
            stop();
            throw std::runtime_error("XvfbSession: cannot start openbox");
        }
        // openbox prints its own messages on the same output: skip them.
        std::optional<std::string> line;
        do {
            line = readLine(windowManager_.output, end);
        } while (line && *line != readyLine);
        if (!line) {
            stop();
            throw std::runtime_error("XvfbSession: openbox did not start on " + display_);
        }
    }
}

XvfbSession::~XvfbSession() {
    stop();
}

void XvfbSession::stop() {
    // The window manager first, so it does not see its server vanish.
    end(windowManager_);
    end(server_);
}

void XvfbSession::end(Process& process) {
    if (process.pid > 0) {
        kill(process.pid, SIGTERM);
        // A pidfd turns the process's end into something poll can wait for.
        const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, process.pid, 0));
        if (pidFd >= 0) {
            pollfd ended{pidFd, POLLIN, 0};
            poll(&ended, 1, static_cast<int>(kEndDeadline / 1ms));
            close(pidFd);
        }
        if (waitpid(process.pid, nullptr, WNOHANG) != process.pid) {
            kill(process.pid, SIGKILL);
            waitpid(process.pid, nullptr, 0);
        }
        process.pid = -1;
    }
    if (process.output >= 0) {
        close(process.output);
        process.output = -1;
    }
}

}  // namespace grubble::testing
