// Stored date text: parseDateText takes exactly "yyyy-MM-dd HH:mm:ss.SSS", and every text it
// takes is the one formatDateText writes for that moment, so nothing read is ever rewritten
// differently.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "shared/DateText.h"

GRUBBLE_FUZZ_TARGET(DateTextFuzz) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto moment = grubble::parseDateText(text)) {
        GRUBBLE_FUZZ_CHECK(grubble::formatDateText(*moment) == text);
    }
    return 0;
}
