#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace grubble {

// A stored moment: UTC, to the millisecond, as every date column holds it.
using Moment = std::chrono::sys_time<std::chrono::milliseconds>;

// The current moment, truncated to what the date text can hold.
Moment nowMoment();

// "yyyy-MM-dd HH:mm:ss.SSS" in UTC. Fixed width and zero padded, so text order is time order;
// built by hand so no locale, time zone or clock style can leak in.
std::string formatDateText(Moment moment);

// The inverse of formatDateText; anything that is not exactly that pattern gives nothing.
std::optional<Moment> parseDateText(std::string_view text);

}  // namespace grubble
