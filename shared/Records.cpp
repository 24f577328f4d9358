#include "Records.h"

namespace grubble {

std::string sessionWindowModifier(int windowSeconds) {
    return "-" + std::to_string(windowSeconds) + " seconds";
}

}  // namespace grubble
