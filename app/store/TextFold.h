#pragma once

#include <string>
#include <string_view>

namespace grubble {

// The form search compares text in: Unicode full case folding and compatibility forms (so "ß"
// and "SS", "Σ", "σ" and "ς", "ﬁ" and "fi" are alike), accents and other non-spacing marks
// removed ("Crème brûlée" gives "creme brulee"), invisible format characters dropped, composed
// again (NFC) and returned as UTF-8. A stored tab and the text typed to find it go through the
// same fold, so "contains" on the folded forms ignores case and accents. Bytes that are not
// UTF-8 become U+FFFD; emoji stay (less their variation selectors). Safe from any thread.
std::string foldForSearch(std::string_view utf8);

// How many code points `utf8` holds (what the trigram index counts in).
size_t codePointCount(std::string_view utf8);

}  // namespace grubble
