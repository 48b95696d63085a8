#pragma once
// A text description of a database schema, in the line format of final_schema.golden: per table
// its columns in order (type, NOT NULL, default, primary-key position), and as a set its foreign
// keys, UNIQUE constraints, explicit indexes (columns and condition) and trigger names.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/database.h"

namespace store_test {

struct TableDescription {
    std::vector<std::string> columns;  // "column ..." lines in column order
    std::multiset<std::string> other;  // foreign key, unique, index and trigger lines
};

using SchemaDescription = std::map<std::string, TableDescription>;

// Describes every table of `database` but SQLite's own and `_schema_migrations`, leaving out the
// indexes named in `left_out`.
SchemaDescription describe_schema(Database& database, const std::set<std::string>& left_out = {});

// Reads a description file; '#' lines and blank lines are skipped.
SchemaDescription read_schema_description(const std::filesystem::path& file);

// The lines of one table, columns first, for readable failure messages.
std::string table_text(const TableDescription& table);

}  // namespace store_test
