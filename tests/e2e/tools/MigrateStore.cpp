// Creates and migrates the archive database in the data directory given, the way the app does
// at launch, so the browser test starts from a real store.
#include <cstdio>

#include "store/DatabaseManager.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: MigrateStore <data directory>\n", stderr);
        return 2;
    }
    auto store = grubble::DatabaseManager::open(argv[1], std::chrono::system_clock::now());
    if (!store) {
        std::fprintf(stderr, "MigrateStore: %s\n", store.error().c_str());
        return 1;
    }
    return 0;
}
