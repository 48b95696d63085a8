#include "store/store_fixture.h"

#include <random>
#include <sstream>

namespace store_test {

TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("tavrin-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::shared_ptr<Database> open_database(const std::filesystem::path& file) {
    DatabaseOptions options;
    options.file = file;
    auto database = Database::open(options);
    EXPECT_TRUE(database.has_value()) << (database ? "" : database.error().text());
    return database ? *database : nullptr;
}

void make_database_at_version(const std::filesystem::path& file, std::int64_t version) {
    auto database = open_database(file);
    ASSERT_TRUE(database);
    auto migrated = run_migrations(*database, migrations_through(version));
    ASSERT_TRUE(migrated.has_value()) << migrated.error().text();
    database->close();
}

std::string exec(Database& database, const std::string& sql) {
    auto connection = database.acquire();
    if (!connection) return connection.error().text();
    auto done = connection->execute(sql);
    return done ? "" : done.error().text();
}

std::string query_text(Database& database, const std::string& sql) {
    auto connection = database.acquire();
    if (!connection) return connection.error().text();
    auto statement = connection->prepare(sql);
    if (!statement) return statement.error().text();
    auto row = statement->step();
    if (!row || !*row) return "";
    const auto* text = sqlite3_column_text(statement->raw(), 0);
    return text ? reinterpret_cast<const char*>(text) : "";
}

std::int64_t query_integer(Database& database, const std::string& sql) {
    auto connection = database.acquire();
    if (!connection) return -1;
    auto statement = connection->prepare(sql);
    if (!statement) return -1;
    auto row = statement->step();
    if (!row || !*row) return -1;
    return sqlite3_column_int64(statement->raw(), 0);
}

std::string dump_rows(Database& database, const std::string& sql) {
    auto connection = database.acquire();
    if (!connection) return connection.error().text();
    auto statement = connection->prepare(sql);
    if (!statement) return statement.error().text();
    std::string out;
    for (;;) {
        auto row = statement->step();
        if (!row) return row.error().text();
        if (!*row) break;
        for (int i = 0; i < statement->column_count(); ++i) {
            sqlite3_stmt* raw = statement->raw();
            switch (sqlite3_column_type(raw, i)) {
                case SQLITE_NULL:
                    out += "NULL";
                    break;
                case SQLITE_INTEGER:
                    out += "i:" + std::to_string(sqlite3_column_int64(raw, i));
                    break;
                case SQLITE_FLOAT:
                    out += "r:" + std::to_string(sqlite3_column_double(raw, i));
                    break;
                default:
                    out += "t:";
                    out.append(reinterpret_cast<const char*>(sqlite3_column_blob(raw, i)),
                               static_cast<std::size_t>(sqlite3_column_bytes(raw, i)));
            }
            out += "|";
        }
        out += "\n";
    }
    return out;
}

int error_code_of(const std::string& text) {
    const auto at = text.find("(code: ");
    if (at == std::string::npos) return 0;
    return std::atoi(text.c_str() + at + 7);
}

std::vector<std::string> row_values(Database& database, const std::string& sql) {
    std::vector<std::string> out;
    std::istringstream dump(dump_rows(database, sql));
    std::string line;
    while (std::getline(dump, line)) {
        std::string row;
        for (std::size_t at = 0; at < line.size();) {
            auto end = line.find('|', at);
            std::string value = line.substr(at, end - at);
            if (value.size() > 2 && value[1] == ':') value = value.substr(2);
            row += (row.empty() ? "" : "|") + value;
            if (end == std::string::npos) break;
            at = end + 1;
        }
        out.push_back(row);
    }
    return out;
}

std::string first_row_values(Database& database, const std::string& sql) {
    auto all = row_values(database, sql);
    return all.empty() ? "<none>" : all.front();
}

}  // namespace store_test
