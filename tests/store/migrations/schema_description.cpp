#include "store/migrations/schema_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace store_test {
namespace {

std::string column_text(sqlite3_stmt* statement, int index) {
    const auto* text = sqlite3_column_text(statement, index);
    return text ? reinterpret_cast<const char*>(text) : "";
}

bool column_is_null(sqlite3_stmt* statement, int index) {
    return sqlite3_column_type(statement, index) == SQLITE_NULL;
}

// Rows of `sql` with `name` bound to its one parameter, each row as its column texts.
std::vector<std::vector<std::string>> rows(Connection& connection, const std::string& sql,
                                           const std::string& name) {
    std::vector<std::vector<std::string>> result;
    auto statement = connection.prepare(sql);
    EXPECT_TRUE(statement.has_value()) << sql;
    if (!statement) return result;
    if (sql.find('?') != std::string::npos) statement->bind(1, name);
    while (true) {
        auto row = statement->step();
        EXPECT_TRUE(row.has_value()) << sql << ": " << (row ? "" : row.error().text());
        if (!row || !*row) break;
        std::vector<std::string> values;
        for (int i = 0; i < statement->column_count(); ++i) {
            values.push_back(
                column_is_null(statement->raw(), i) ? "<null>" : column_text(statement->raw(), i));
        }
        result.push_back(std::move(values));
    }
    return result;
}

std::string join(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

std::vector<std::string> index_columns(Connection& connection, const std::string& index) {
    std::vector<std::string> columns;
    for (const auto& row :
         rows(connection, "SELECT name FROM pragma_index_info(?) ORDER BY seqno", index)) {
        columns.push_back(row[0]);
    }
    return columns;
}

std::vector<std::string> primary_key(Connection& connection, const std::string& table) {
    std::vector<std::string> columns;
    for (const auto& row : rows(
             connection, "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk", table)) {
        columns.push_back(row[0]);
    }
    return columns;
}

// The condition of a partial index as written after WHERE, in lower case with single blanks.
std::string index_condition(const std::string& sql) {
    std::string lower;
    for (char c : sql) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto where = lower.rfind(" where ");
    if (where == std::string::npos) return "";
    std::istringstream words(lower.substr(where + 7));
    std::string word, condition;
    while (words >> word) condition += (condition.empty() ? "" : " ") + word;
    return condition;
}

void describe_columns(Connection& connection, const std::string& table, TableDescription& out) {
    for (const auto& row : rows(connection,
                                "SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                "pragma_table_info(?) ORDER BY cid",
                                table)) {
        std::string line = "column " + row[0] + " " + row[1];
        if (row[2] == "1") line += " NOT NULL";
        // A declared DEFAULT NULL is the same as no default.
        if (row[3] != "<null>" && row[3] != "NULL") line += " DEFAULT " + row[3];
        if (row[4] != "0") line += " PK" + row[4];
        out.columns.push_back(line);
    }
}

void describe_foreign_keys(Connection& connection, const std::string& table,
                           TableDescription& out) {
    std::map<std::string, std::vector<std::vector<std::string>>> by_id;
    for (auto& row : rows(connection,
                          "SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?) "
                          "ORDER BY id, seq",
                          table)) {
        by_id[row[0]].push_back(row);
    }
    for (const auto& [id, parts] : by_id) {
        std::vector<std::string> from, to;
        for (const auto& part : parts) {
            from.push_back(part[2]);
            to.push_back(part[3]);
        }
        // A reference without parent columns names the parent's primary key.
        if (to.front() == "<null>") to = primary_key(connection, parts.front()[1]);
        out.other.insert("foreign key (" + join(from) + ") -> " + parts.front()[1] + " (" +
                         join(to) + ")");
    }
}

void describe_indexes(Connection& connection, const std::string& table,
                      const std::set<std::string>& left_out, TableDescription& out) {
    for (const auto& row :
         rows(connection, "SELECT name, \"unique\", origin FROM pragma_index_list(?)", table)) {
        const auto& name = row[0];
        if (left_out.count(name)) continue;
        const auto columns = join(index_columns(connection, name));
        if (row[2] == "u") {
            out.other.insert("unique (" + columns + ")");
        } else if (row[2] == "c") {
            auto sql = rows(connection, "SELECT sql FROM sqlite_master WHERE name = ?", name);
            std::string line =
                "index " + name + (row[1] == "1" ? " unique" : "") + " (" + columns + ")";
            const auto condition = sql.empty() ? "" : index_condition(sql[0][0]);
            if (!condition.empty()) line += " where " + condition;
            out.other.insert(line);
        }
    }
}

void describe_triggers(Connection& connection, const std::string& table, TableDescription& out) {
    for (const auto& row :
         rows(connection, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?",
              table)) {
        out.other.insert("trigger " + row[0]);
    }
}

}  // namespace

SchemaDescription describe_schema(Database& database, const std::set<std::string>& left_out) {
    SchemaDescription schema;
    auto connection = database.acquire();
    EXPECT_TRUE(connection.has_value());
    if (!connection) return schema;
    const auto tables = rows(*connection,
                             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                             "LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> '_schema_migrations'",
                             "");
    for (const auto& row : tables) {
        auto& table = schema[row[0]];
        describe_columns(*connection, row[0], table);
        describe_foreign_keys(*connection, row[0], table);
        describe_indexes(*connection, row[0], left_out, table);
        describe_triggers(*connection, row[0], table);
    }
    return schema;
}

SchemaDescription read_schema_description(const std::filesystem::path& file) {
    SchemaDescription schema;
    std::ifstream in(file);
    EXPECT_TRUE(in.good()) << file;
    std::string line;
    TableDescription* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("table ", 0) == 0) {
            current = &schema[line.substr(6)];
            continue;
        }
        const auto start = line.find_first_not_of(' ');
        EXPECT_TRUE(current != nullptr && start == 2) << "misplaced line: " << line;
        if (current == nullptr || start == std::string::npos) continue;
        const auto entry = line.substr(start);
        if (entry.rfind("column ", 0) == 0) {
            current->columns.push_back(entry);
        } else {
            current->other.insert(entry);
        }
    }
    return schema;
}

std::string table_text(const TableDescription& table) {
    std::string text;
    for (const auto& line : table.columns) text += "  " + line + "\n";
    for (const auto& line : table.other) text += "  " + line + "\n";
    return text;
}

}  // namespace store_test
