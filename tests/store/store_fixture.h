#pragma once
// Helpers for tests of the store: a fresh temporary directory, databases migrated to a chosen
// version, and small SQL conveniences. Everything runs on real SQLite files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/migrations.h"

namespace store_test {

// A directory under the system temporary directory, removed with its content at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Opens `file` with the workspace connection settings; fails the test on error.
std::shared_ptr<Database> open_database(const std::filesystem::path& file);

// Creates (or upgrades) `file` by running the migrator over the embedded migrations up to and
// including `version`, and closes it again.
void make_database_at_version(const std::filesystem::path& file, std::int64_t version);

// Runs SQL text (one or more statements) on `database`; returns the error text or "".
std::string exec(Database& database, const std::string& sql);

// The first column of the first row of `sql` as text ("" for NULL or no row).
std::string query_text(Database& database, const std::string& sql);
std::int64_t query_integer(Database& database, const std::string& sql);

// Every row of `sql`, one line per row, each value with its storage class, for comparisons of
// content across files and migrations.
std::string dump_rows(Database& database, const std::string& sql);

// Every row of `sql` as "a|b|c", the values without their storage class, NULL as "NULL".
std::vector<std::string> row_values(Database& database, const std::string& sql);
// The first of those rows, or "<none>".
std::string first_row_values(Database& database, const std::string& sql);

// The extended result code in an error text "... (code: N) ...", or 0 when there is none.
int error_code_of(const std::string& text);

}  // namespace store_test
