#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace grubble::testing {

using namespace std::chrono_literals;

// This process's environment with `overrides` on top: a value sets a variable, an empty
// optional removes it. As "NAME=value" strings, for exec.
std::vector<std::string> environmentWith(
    const std::map<std::string, std::optional<std::string>>& overrides);

// Pointers to the strings, null-terminated, for argv and envp; the strings must outlive them.
std::vector<char*> execArray(std::vector<std::string>& strings);

// The milliseconds left until `end`, 0 once it has passed: a poll() timeout.
int remainingMs(std::chrono::steady_clock::time_point end);

// A real child process with its standard input and output on pipes, for driving our programs
// the way their peers do. Reads take a deadline so a broken program fails a test, not hangs it.
class ChildProcess {
public:
    struct Options {
        std::vector<std::string> arguments;
        // Variables set (or, with an empty optional, removed) on top of this environment.
        std::map<std::string, std::optional<std::string>> environment;
    };

    ChildProcess(const std::filesystem::path& program, const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Writes all of `bytes` to the child's input; false if the child stopped reading.
    bool write(const std::string& bytes);
    void closeInput();
    // Closes our end of the child's output, as a browser does when it drops the connection.
    void closeOutput();

    // Exactly `count` bytes of output, or nothing if the output ends or the deadline passes.
    std::optional<std::string> read(size_t count, std::chrono::milliseconds deadline = 10s);
    // True when the output ends (no more bytes) before the deadline.
    bool outputEnds(std::chrono::milliseconds deadline = 10s);

    // The exit status once the child has ended; nothing if it is still running at the deadline
    // or died of a signal.
    std::optional<int> wait(std::chrono::milliseconds deadline = 10s);

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::optional<int> status_;
};

}  // namespace grubble::testing
