// The sniffer looks at the head alone, and calls no binary data a text format.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "transfer/FormatSniffer.h"

GRUBBLE_FUZZ_TARGET(FormatSnifferFuzz) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto format = grubble::sniffFormat(bytes);
    GRUBBLE_FUZZ_CHECK(format == grubble::sniffFormat(bytes.substr(0, grubble::kSniffHeadBytes)));
    if (format && *format != grubble::ImportFormat::backupDatabase) {
        GRUBBLE_FUZZ_CHECK(bytes.substr(0, grubble::kSniffHeadBytes).find('\0') ==
                           std::string_view::npos);
    }
    return 0;
}
