#pragma once
// Small helpers for the schema tests: a version-25 database with its local profile, statements
// with bound values, and the extended result code of a failure text.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/store_fixture.h"

namespace store_test {

inline constexpr const char* test_owner = "owner-1";
inline constexpr const char* test_device = "device-1";

// A bound value: NULL, an integer or a text.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

// Runs one statement with `values` bound to its parameters; returns the error text or "".
inline std::string run(Database& database, const std::string& sql,
                       const std::vector<SqlValue>& values = {}) {
    auto connection = database.acquire();
    if (!connection) return connection.error().text();
    auto statement = connection->prepare(sql);
    if (!statement) return statement.error().text();
    int index = 0;
    for (const auto& value : values) {
        ++index;
        std::visit([&](const auto& v) { statement->bind(index, v); }, value);
    }
    auto done = statement->run();
    return done ? "" : done.error().text();
}

// The extended result code of a failure text, 0 for success ("") and -1 for a failure without one.
inline int error_code(const std::string& text) {
    if (text.empty()) return 0;
    const int code = error_code_of(text);
    return code != 0 ? code : -1;
}

// The failure text of a trigger refusal with `message`.
inline std::string refusal(std::string_view message) { return sqlite_error_text(1811, message); }

// A database migrated through `version` in `dir`, with the one local profile row.
inline std::shared_ptr<Database> database_at(const TempDir& dir, std::int64_t version,
                                             const std::string& name = "schema.db") {
    make_database_at_version(dir / name, version);
    auto database = open_database(dir / name);
    if (database) {
        EXPECT_EQ(run(*database,
                      "INSERT INTO local_profile (singleton, owner_id, device_id) "
                      "VALUES (1, ?, ?)",
                      {std::string(test_owner), std::string(test_device)}),
                  "");
    }
    return database;
}

// A copy of one version-25 database with its profile, made once per run of the test binary.
inline std::shared_ptr<Database> fresh_latest_database(const TempDir& dir,
                                                       const std::string& name = "schema.db") {
    static TempDir cache;
    static const bool made = [] {
        auto database = database_at(cache, latest_schema_version(), "latest.db");
        if (database) database->close();
        return database != nullptr;
    }();
    if (!made) return nullptr;
    std::filesystem::copy_file(cache / "latest.db", dir / name);
    return open_database(dir / name);
}

// Applies the rest of the embedded sequence to a database made by `database_at`.
inline void upgrade_to_latest(Database& database) {
    auto migrated = run_migrations(database, embedded_migrations());
    ASSERT_TRUE(migrated.has_value()) << migrated.error().text();
}

}  // namespace store_test
