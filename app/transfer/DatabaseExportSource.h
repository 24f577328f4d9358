#pragma once

#include <sqlite3.h>

#include <filesystem>

#include "transfer/ExportWriter.h"

namespace grubble {

// The listed rows of an open archive database, read row by row. The caller holds one read
// transaction on `db` around the whole export, so tabs, sessions and images come from one
// snapshot.
class DatabaseExportSource : public ExportSource {
public:
    // `dataDirectory` is where the images' stored paths start.
    DatabaseExportSource(sqlite3* db, std::filesystem::path dataDirectory);

    StoreStatus forEachTab(const std::function<bool(const TabRecord&)>& visit) override;
    StoreStatus forEachSession(const std::function<bool(const SessionRecord&)>& visit) override;
    StoreStatus forEachImage(const std::function<bool(const ImageRecord&)>& visit) override;
    std::optional<std::filesystem::path> imageFile(const ImageRecord& image) const override;

private:
    sqlite3* db_;
    std::filesystem::path dataDirectory_;
};

}  // namespace grubble
