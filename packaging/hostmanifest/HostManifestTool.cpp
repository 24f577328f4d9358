// Writes the host manifest the app writes for each user, for a bridge at a fixed place: the
// package's system-wide copies come from the same code, so the two cannot drift apart.
//
//     HostManifestTool chromium|firefox HELPER_PATH FILE
#include <cstdio>
#include <cstring>
#include <fstream>

#include "controller/NativeMessagingManifest.h"

int main(int argc, char** argv) {
    namespace manifest = grubble::NativeMessagingManifest;
    if (argc != 4 ||
        (std::strcmp(argv[1], "chromium") != 0 && std::strcmp(argv[1], "firefox") != 0)) {
        std::fprintf(stderr, "usage: HostManifestTool chromium|firefox HELPER_PATH FILE\n");
        return 2;
    }
    const manifest::Kind kind =
        std::strcmp(argv[1], "firefox") == 0 ? manifest::Kind::firefox : manifest::Kind::chromium;
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << manifest::text(argv[2], kind) << '\n';
    out.close();
    if (!out) {
        std::fprintf(stderr, "HostManifestTool: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
