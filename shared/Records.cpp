#include "Records.h"

namespace grubble {

std::string sessionWindowModifier(int windowSeconds) {
    // Appended piece by piece: `"-" + std::to_string(...)` inserts at the front, which GCC 12
    // at -O3 wrongly reports as overlapping copies (-Wrestrict).
    std::string modifier = "-";
    modifier += std::to_string(windowSeconds);
    modifier += " seconds";
    return modifier;
}

}  // namespace grubble
