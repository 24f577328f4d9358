#pragma once

#include <string>
#include <vector>

namespace grubble {

// A named step of the schema's history. Applied once per file, in list order, inside its own
// transaction, and recorded by identifier. Only the app migrates; the bridge never alters tables.
struct Migration {
    std::string identifier;
    std::vector<std::string> statements;
};

// Where applied migrations are recorded.
inline constexpr const char* kMigrationsTable = "schema_migrations";

const std::vector<Migration>& migrations();

}  // namespace grubble
