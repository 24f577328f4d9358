#pragma once

namespace grubble {

// The marker "asleep.flag" in the data directory: while it exists the browser bridge refuses
// feeds. Errors are ignored; the alien's state changes regardless.
namespace SleepFlag {
void write(bool asleep);
bool exists();
}  // namespace SleepFlag

}  // namespace grubble
