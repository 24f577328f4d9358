// The host manifest the app finds on disk, and the one it writes. The input is the bridge's path,
// a NUL, then the text found in both Chrome's and Chromium's manifest. After install() each
// manifest either is the text found (it names the bridge) or the one the app writes; that one
// names the bridge too, so a second install leaves it be, and for a path in UTF-8 it is JSON
// naming the host and that very path.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "controller/NativeMessagingManifest.h"

namespace manifest = grubble::NativeMessagingManifest;
namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const fs::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    GRUBBLE_FUZZ_CHECK(out.good());
}

bool isUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

}  // namespace

GRUBBLE_FUZZ_TARGET(HostManifestFuzz) {
    static const fs::path config = [] {
        const fs::path home = grubble::fuzz::scratchDirectory() / "config";
        for (const char* browser : {"google-chrome", "chromium"}) {
            fs::create_directories(home / browser / "NativeMessagingHosts");
        }
        return home;
    }();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string helper(input.substr(0, nul));
    const std::string_view found =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    const fs::path files[] = {
        config / "google-chrome" / "NativeMessagingHosts" / manifest::kFileName,
        config / "chromium" / "NativeMessagingHosts" / manifest::kFileName};
    for (const fs::path& file : files) {
        write(file, found);
    }

    manifest::install(helper, config);
    const std::string written = manifest::text(helper);
    for (const fs::path& file : files) {
        const std::string now = read(file);
        GRUBBLE_FUZZ_CHECK(now == found || now == written);
    }
    // What the app writes is kept by the next launch.
    write(files[0], written);
    manifest::install(helper, config);
    GRUBBLE_FUZZ_CHECK(read(files[0]) == written);

    if (isUtf8(helper)) {
        const auto parsed = nlohmann::json::parse(written, nullptr, false);
        GRUBBLE_FUZZ_CHECK(parsed.is_object());
        GRUBBLE_FUZZ_CHECK(parsed.value("name", "") == manifest::kHostName);
        GRUBBLE_FUZZ_CHECK(parsed.value("path", "") == helper);
    }
    return 0;
}
