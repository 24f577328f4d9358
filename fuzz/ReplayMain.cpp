// Runs saved inputs through a fuzz target without libFuzzer: `FuzzReplay TARGET FILE_OR_FOLDER...`,
// each argument after the target a file, or a folder whose files are all run. The normal build
// replays every committed corpus this way, so an input that once broke a target is tried again at
// every test run. Every target is linked in, its entry point named grubble_replay_<target>
// (GRUBBLE_FUZZ_TARGET; fuzz/CMakeLists.txt writes ReplayTargets.inc): one link, not one per
// target.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#define GRUBBLE_REPLAY_TARGET(name) \
    extern "C" int grubble_replay_##name(const uint8_t* data, size_t size);
#include "ReplayTargets.inc"
#undef GRUBBLE_REPLAY_TARGET

namespace {

struct Target {
    std::string_view name;
    int (*testOneInput)(const uint8_t* data, size_t size);
};

constexpr Target kTargets[] = {
#define GRUBBLE_REPLAY_TARGET(name) {#name, grubble_replay_##name},
#include "ReplayTargets.inc"
#undef GRUBBLE_REPLAY_TARGET
};

const Target* targetNamed(std::string_view name) {
    for (const Target& target : kTargets) {
        if (target.name == name) {
            return &target;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const Target* target = argc > 1 ? targetNamed(argv[1]) : nullptr;
    if (target == nullptr) {
        std::fprintf(stderr, "usage: %s TARGET FILE_OR_FOLDER...: no target %s; the targets:\n",
                     argv[0], argc > 1 ? argv[1] : "named");
        for (const Target& known : kTargets) {
            std::fprintf(stderr, "  %.*s\n", static_cast<int>(known.name.size()),
                         known.name.data());
        }
        return 1;
    }
    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) {
        const fs::path argument = argv[i];
        if (fs::is_directory(argument)) {
            for (const auto& entry : fs::recursive_directory_iterator(argument)) {
                if (entry.is_regular_file()) {
                    inputs.push_back(entry.path());
                }
            }
        } else {
            inputs.push_back(argument);
        }
    }
    // A wrong path must not pass for a clean replay.
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s TARGET FILE_OR_FOLDER...: no inputs found\n", argv[0]);
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 1;
        }
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        // Named first, so the input behind a crash is the last line printed.
        std::fprintf(stderr, "%s\n", input.c_str());
        target->testOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
