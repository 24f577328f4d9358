/*
 * Ties a directory made by mkdtemp to one object's lifetime.
 */
#include "TempDir.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace grubble::testing {

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's in this buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "grubble-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::abort();
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Without these rights a folder the test locked could not be emptied.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace grubble::testing
