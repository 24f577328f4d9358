/*
 * Starts a program with its input and output on pipes and talks to it under deadlines. The
 * constructor prepares arguments and environment, forks and keeps the parent's pipe ends, which
 * write(), read() and outputEnds() use. wait() collects the exit status once and keeps it in
 * status_, which also tells the destructor that the child is gone. read() and outputEnds() fix
 * their end time at the start, so retries don't extend the deadline.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace grubble::testing {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::vector<std::string> environmentWith(
    const std::map<std::string, std::optional<std::string>>& overrides) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        // Overridden names are dropped here and added back below if they have a value, so none
        // appears twice. With HOME set to "/x" and LANG empty, the result has HOME=/x and no LANG.
        if (!overrides.count(text.substr(0, text.find('=')))) {
            env.push_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        if (value) {
            env.push_back(name + "=" + *value);
        }
    }
    return env;
}

// Never negative, since poll() takes a negative timeout as waiting forever.
int remainingMs(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::vector<char*> execArray(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

ChildProcess::ChildProcess(const std::filesystem::path& program, const Options& options) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's ends out of the child; holding the write end of its own
    // input, it would never see that input end. The dup2 copies don't inherit the flag and survive
    // the exec.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        std::abort();
    }
    std::vector<std::string> env = environmentWith(options.environment);
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv = execArray(args), envp = execArray(env);

    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        // An ignored signal stays ignored across exec, so the program gets the default back.
        signal(SIGPIPE, SIG_DFL);
        execve(argv[0], argv.data(), envp.data());
        // A program that could not be started shows up as exit status 127 in wait().
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
}

ChildProcess::~ChildProcess() {
    // Closing the pipes first lets a child that reads to the end of its input finish by itself; it
    // is killed only after two more seconds.
    closeInput();
    closeOutput();
    if (!status_ && pid_ > 0) {
        if (!wait(2s)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
}

bool ChildProcess::write(const std::string& bytes) {
    // The test process must survive a child that stopped reading.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(input_, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<size_t>(put);
    }
    // The setting applies to the whole process, so the earlier one is put back.
    sigaction(SIGPIPE, &previous, nullptr);
    return done == bytes.size();
}

void ChildProcess::closeInput() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

void ChildProcess::closeOutput() {
    if (output_ >= 0) {
        close(output_);
        output_ = -1;
    }
}

std::optional<std::string> ChildProcess::read(size_t count, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    std::string bytes;
    while (bytes.size() < count) {
        pollfd fd{output_, POLLIN, 0};
        if (poll(&fd, 1, remainingMs(end)) <= 0) {
            return std::nullopt;
        }
        char chunk[65536];
        // Never more than was asked for, so later output stays in the pipe for the next call. For
        // 70000 bytes the first read asks for 65536, and a full one leaves 4464.
        const size_t want = std::min(sizeof chunk, count - bytes.size());
        const ssize_t got = ::read(output_, chunk, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
}

bool ChildProcess::outputEnds(std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        pollfd fd{output_, POLLIN, 0};
        if (poll(&fd, 1, remainingMs(end)) <= 0) {
            return false;
        }
        char chunk[4096];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // poll() also wakes when the other side hangs up; reading 0 bytes then means every write
        // end is closed.
        if (got == 0)
            return true;
        if (got < 0)
            return false;
        // Unread output means it has not ended: that is a failure for the caller to see.
        return false;
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds deadline) {
    if (!status_) {
        // A pidfd turns the child's end into something poll can wait for.
        const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        if (pidFd >= 0) {
            pollfd fd{pidFd, POLLIN, 0};
            poll(&fd, 1, static_cast<int>(deadline.count()));
            close(pidFd);
        }
        int status = 0;
        // With WNOHANG a child still running gives 0, status_ stays empty and a later call can try
        // again.
        if (waitpid(pid_, &status, pidFd >= 0 ? WNOHANG : 0) == pid_) {
            status_ = status;
        }
    }
    if (!status_) {
        return std::nullopt;
    }
    // A child that died of a signal has its status kept as well, but the answer is nothing, now
    // and on later calls.
    return WIFEXITED(*status_) ? std::optional(WEXITSTATUS(*status_)) : std::nullopt;
}

}  // namespace grubble::testing
