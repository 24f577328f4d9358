#pragma once

#include <cstddef>
#include <string_view>

namespace grubble {

// Whether JSON text nests arrays and objects at most `limit` deep, told in one pass before it is
// parsed (a parser that builds a tree would recurse once per level of a hostile input).
// Brackets inside strings do not count.
bool jsonNestsWithin(std::string_view text, size_t limit);

}  // namespace grubble
