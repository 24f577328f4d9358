#pragma once

#include <QLocale>
#include <QTimeZone>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "shared/Records.h"
#include "store/StoreResult.h"

namespace grubble {

// The formats export writes (design: grubble, html, markdown, onetab, csv).
enum class ExportFormat { grubble, html, markdown, onetab, csv };

// The archive's listed rows (never the trash), read as streams so the whole archive never sits
// in memory at once. Each walk stops early when `visit` returns false; a failed read is
// reported, and then the export as a whole fails.
class ExportSource {
public:
    virtual ~ExportSource() = default;
    // Every listed tab, newest first (savedAt, then id, both descending).
    virtual StoreStatus forEachTab(const std::function<bool(const TabRecord&)>& visit) = 0;
    // The sessions listed tabs belong to, oldest first (createdAt, then id).
    virtual StoreStatus forEachSession(const std::function<bool(const SessionRecord&)>& visit) = 0;
    // Every listed image, newest first (createdAt, then id, both descending).
    virtual StoreStatus forEachImage(const std::function<bool(const ImageRecord&)>& visit) = 0;
    // The image's stored file, absolute; nothing when its path would lead out of the data
    // directory.
    virtual std::optional<std::filesystem::path> imageFile(const ImageRecord& image) const = 0;
};

// Where and how an export is written.
struct ExportTarget {
    std::ostream* out = nullptr;
    // The file the user named; empty for standard output. Grubble's own format copies image
    // files into "<file without .json>-images/" beside it.
    std::optional<std::filesystem::path> file;
    // The export's moment, and the zone and locale days and times are written in: when not
    // given, the system's, looked up only by a format that writes days (the lookup is a good
    // part of a short command's start).
    Moment now{};
    std::optional<QTimeZone> zone;
    std::optional<QLocale> locale;
};

// Writes the whole archive in one format. A new format is a new writer.
class ExportWriter {
public:
    virtual ~ExportWriter() = default;
    virtual StoreStatus write(ExportSource& source, const ExportTarget& target) = 0;
};

std::unique_ptr<ExportWriter> makeExportWriter(ExportFormat format);

}  // namespace grubble
