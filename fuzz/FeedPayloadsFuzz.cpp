// The objects of the bridge's notifications as the app reads them (any client of the session bus
// can send these). Each input is read both as a count and as a window report.
#include <QString>
#include <cstdint>
#include <optional>

#include "FuzzSupport.h"
#include "controller/FeedPayloads.h"

namespace {

// The whole-number rule written out plainly: an optional sign, then one or more ASCII digits and
// nothing else, within the signed 64-bit range.
std::optional<int64_t> wholeNumber(const QString& text) {
    qsizetype at = 0;
    const bool negative = !text.isEmpty() && text.front() == u'-';
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        at = 1;
    }
    if (at == text.size()) {
        return std::nullopt;
    }
    // Magnitude up to 2^63, the most a negative number may have.
    const uint64_t limit = uint64_t(INT64_MAX) + (negative ? 1 : 0);
    uint64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text.at(at).unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const uint64_t digit = c - u'0';
        if (magnitude > (limit - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) {
        return static_cast<int64_t>(magnitude);
    }
    return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
}

}  // namespace

GRUBBLE_FUZZ_TARGET(FeedPayloadsFuzz) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    GRUBBLE_FUZZ_CHECK(grubble::parseWholeNumber(text) == wholeNumber(text));
    if (const auto left = grubble::parseTabsLeftInWindow(text)) {
        GRUBBLE_FUZZ_CHECK(!left->tabIds.isEmpty());
    }
    return 0;
}
