// Prints every notification Grubble's programs post on the session bus as one JSON line, so the
// browser test (which runs in Node) can wait for them. "ready" comes first, once the bus routes
// the signals here.
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "BusListener.h"

int main() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        std::fputs("BusTap: no session bus (DBUS_SESSION_BUS_ADDRESS is empty)\n", stderr);
        return 1;
    }
    grubble::testing::BusListener listener(address);
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        if (auto posted = listener.next(std::chrono::hours(1))) {
            const nlohmann::json line = {{"name", posted->name}, {"object", posted->object}};
            std::puts(line.dump().c_str());
            std::fflush(stdout);
        }
    }
}
