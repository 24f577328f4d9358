#include "store/TextFold.h"

#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>

namespace grubble {

namespace {

// ICU owns these and shares them between threads; made once.
struct Normalizers {
    // Full case folding with compatibility decomposition (the decomposing form of ICU's
    // NFKC_Casefold): folds, splits accented letters into base + mark, and drops default
    // ignorables (soft hyphens, zero-width joiners, variation selectors).
    const icu::Normalizer2* foldDecomposed = nullptr;
    const icu::Normalizer2* compose = nullptr;
};

const Normalizers& normalizers() {
    static const Normalizers instances = [] {
        Normalizers made;
        UErrorCode status = U_ZERO_ERROR;
        made.foldDecomposed =
            icu::Normalizer2::getInstance(nullptr, "nfkc_cf", UNORM2_DECOMPOSE, status);
        if (U_FAILURE(status)) {
            made.foldDecomposed = nullptr;
        }
        status = U_ZERO_ERROR;
        made.compose = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status)) {
            made.compose = nullptr;
        }
        return made;
    }();
    return instances;
}

// Most URLs, domains and many titles are plain ASCII: folding them is lowering A-Z, at a
// twentieth of the cost of a pass through ICU.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

// `text` without its non-spacing marks: the accents once letters are decomposed.
icu::UnicodeString withoutMarks(const icu::UnicodeString& text) {
    icu::UnicodeString kept;
    const int32_t length = text.length();
    for (int32_t i = 0; i < length;) {
        const UChar32 c = text.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) {
            kept.append(c);
        }
        i += U16_LENGTH(c);
    }
    return kept;
}

}  // namespace

std::string foldForSearch(std::string_view utf8) {
    if (isAscii(utf8)) {
        return lowerAscii(utf8);
    }
    const Normalizers& icu = normalizers();
    // Ill-formed sequences come out of the conversion as U+FFFD.
    const auto length = static_cast<int32_t>(std::min<size_t>(utf8.size(), INT32_MAX));
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), length));
    icu::UnicodeString folded;
    UErrorCode status = U_ZERO_ERROR;
    if (icu.foldDecomposed) {
        folded = icu.foldDecomposed->normalize(source, status);
    }
    if (!icu.foldDecomposed || U_FAILURE(status)) {
        folded = source;
        folded.foldCase();
    }
    const icu::UnicodeString bare = withoutMarks(folded);
    icu::UnicodeString composed;
    status = U_ZERO_ERROR;
    if (icu.compose) {
        composed = icu.compose->normalize(bare, status);
    }
    std::string out;
    (icu.compose && U_SUCCESS(status) ? composed : bare).toUTF8String(out);
    return out;
}

size_t codePointCount(std::string_view utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace grubble
