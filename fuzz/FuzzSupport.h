#pragma once

// What the fuzz targets share: a check that stops the run, and a scratch folder of their own.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace grubble::fuzz {

// libFuzzer and the replay driver both take an abort for a crash, so a broken property is kept
// as an input like any sanitizer report.
inline void check(bool holds, const char* what, const char* file, int line) {
    if (!holds) {
        std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
        std::abort();
    }
}

#define GRUBBLE_FUZZ_CHECK(condition) \
    ::grubble::fuzz::check(static_cast<bool>(condition), #condition, __FILE__, __LINE__)

// A private folder for the process's files, removed when it exits normally. The targets write
// files at every input, so it goes on tmpfs when there is one ($TMPDIR still wins).
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::filesystem::path base = "/tmp";
        if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) {
            base = tmp;
        } else if (std::error_code error; std::filesystem::is_directory("/dev/shm", error)) {
            base = "/dev/shm";
        }
        std::string name = (base / "grubble-fuzz-XXXXXX").string();
        GRUBBLE_FUZZ_CHECK(::mkdtemp(name.data()) != nullptr);
        path_ = name;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The process's one scratch folder, made on first use.
inline const std::filesystem::path& scratchDirectory() {
    static const ScratchDirectory directory;
    return directory.path();
}

}  // namespace grubble::fuzz

// A target's entry point: libFuzzer's own name in a fuzz build; in the normal build, where every
// target is linked into the one replay driver, a name of the target's own (ReplayMain.cpp).
#ifdef GRUBBLE_FUZZ_REPLAY
#define GRUBBLE_FUZZ_TARGET(name) \
    extern "C" int grubble_replay_##name(const uint8_t* data, size_t size)
#else
#define GRUBBLE_FUZZ_TARGET(name) \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#endif
