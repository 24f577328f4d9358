#pragma once

#include <QtGlobal>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace grubble::import_reasons {

// Why a file could not be imported, as the readers give it: in English, as the command line
// prints it. The archive shows them translated (context "ImportReason"); "%1" marks a detail,
// which stays as it came.
inline constexpr const char* kDirectory = QT_TRANSLATE_NOOP("ImportReason", "is a directory");
inline constexpr const char* kFolder = QT_TRANSLATE_NOOP("ImportReason", "is a folder, not a file");
inline constexpr const char* kMissing = QT_TRANSLATE_NOOP("ImportReason", "does not exist");
inline constexpr const char* kEmpty = QT_TRANSLATE_NOOP("ImportReason", "is empty");
inline constexpr const char* kNotText = QT_TRANSLATE_NOOP("ImportReason", "is not UTF-8 text");
inline constexpr const char* kUnknownFormat =
    QT_TRANSLATE_NOOP("ImportReason", "is not in a format Grubble can import");
inline constexpr const char* kTooLarge =
    QT_TRANSLATE_NOOP("ImportReason", "is too large to be an archive or a list of links");
inline constexpr const char* kNotDatabase =
    QT_TRANSLATE_NOOP("ImportReason", "is not a Grubble database");
inline constexpr const char* kNotArchive =
    QT_TRANSLATE_NOOP("ImportReason", "is not a Grubble archive");
inline constexpr const char* kOtherVersion =
    QT_TRANSLATE_NOOP("ImportReason", "is not a Grubble archive of a version this Grubble reads");
inline constexpr const char* kNewer =
    QT_TRANSLATE_NOOP("ImportReason", "was written by a newer Grubble");
inline constexpr std::array kWhole{kDirectory,  kFolder,        kMissing,  kEmpty,
                                   kNotText,    kUnknownFormat, kTooLarge, kNotDatabase,
                                   kNotArchive, kOtherVersion,  kNewer};

inline constexpr const char* kUnreadable = QT_TRANSLATE_NOOP("ImportReason", "cannot be read: %1");
inline constexpr const char* kDamaged = QT_TRANSLATE_NOOP("ImportReason", "is damaged: %1");
inline constexpr const char* kUnopenable =
    QT_TRANSLATE_NOOP("ImportReason", "cannot be opened (%1)");
inline constexpr std::array kFramed{kUnreadable, kDamaged, kUnopenable};

// `frame` with `detail` in place of its "%1".
inline std::string framed(std::string_view frame, std::string_view detail) {
    const size_t slot = frame.find("%1");
    std::string text(frame.substr(0, slot));
    text += detail;
    text += frame.substr(slot + 2);
    return text;
}

// The detail of `reason` when it was made from `frame`; nothing when it was not.
inline std::optional<std::string> detailOf(std::string_view reason, std::string_view frame) {
    const size_t slot = frame.find("%1");
    const std::string_view before = frame.substr(0, slot);
    const std::string_view after = frame.substr(slot + 2);
    if (reason.size() < before.size() + after.size() || !reason.starts_with(before) ||
        !reason.ends_with(after)) {
        return std::nullopt;
    }
    return std::string(reason.substr(before.size(), reason.size() - before.size() - after.size()));
}

}  // namespace grubble::import_reasons
