// A backup's database, whatever its bytes: the reader answers without crashing, keeps the
// readers' promises (ReaderFuzz.h), and leaves the file exactly as it found it.
#include <fstream>
#include <iterator>
#include <string>

#include "ReaderFuzz.h"

namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

GRUBBLE_FUZZ_TARGET(BackupDatabaseReaderFuzz) {
    const std::filesystem::path file = grubble::fuzz::scratchDirectory() / "grubble.sqlite";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        GRUBBLE_FUZZ_CHECK(out.good());
    }
    const auto batch =
        grubble::makeImportReader(grubble::ImportFormat::backupDatabase)->read({file, {}});
    grubble::fuzz::checkBatch(batch, false);
    GRUBBLE_FUZZ_CHECK(contents(file) == bytes);
    return 0;
}
