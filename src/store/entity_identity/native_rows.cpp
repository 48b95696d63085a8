/*
 * Reads local tables as JSON by letting SQLite build the objects and parsing the resulting text.
 * The column list comes first, from read_table_columns, and drives the generated SELECT as well as
 * the native key. Names cannot be bound in SQL, so they are quoted into the statement, while
 * condition values are bound as parameters. A narrowed read is an optimisation: when a condition
 * does not suit SQLite's comparison the whole table is read instead, so callers must still pick
 * their rows from the result.
 */
#include "store/entity_identity/native_rows.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "payload/payload.h"
#include "store/entity_identity/native_tables.h"
#include "store/json_values.h"

namespace {
using nlohmann::json;

// "notnull" is quoted because NOTNULL is an SQLite keyword. pk is 0 for a column outside the
// primary key and otherwise its position in the key, counted from 1.
constexpr const char* kSelectColumns =
    "SELECT name,type,\"notnull\",dflt_value,pk FROM pragma_table_info(?)";

// json_object takes at most 127 arguments: a row of more columns is read as several objects
// of one statement and joined.
constexpr std::size_t kColumnsPerObject = 63;

// Doubling the inner quote is SQL's own escape: with a double quote, a"b becomes "a""b", so the
// name cannot end the quoted part early.
std::string quoted_with(std::string_view name, char quote) {
    std::string quoted(1, quote);
    for (char c : name) {
        quoted.push_back(c);
        if (c == quote) quoted.push_back(c);
    }
    quoted.push_back(quote);
    return quoted;
}

// "SELECT json_object('a',"a",...),json_object(...) FROM "T" [WHERE ...] ORDER BY rowid".
std::string select_rows_sql(std::string_view table, std::span<const TableColumn> columns,
                            std::string_view where = {}) {
    std::string sql = "SELECT ";
    // Each column takes two arguments, its name and its value, so 63 columns use 126 of the 127
    // allowed. A table of 130 columns is selected as three objects of 63, 63 and 4 columns, which
    // read_rows joins again.
    for (std::size_t start = 0; start < columns.size(); start += kColumnsPerObject) {
        if (start > 0) sql += ',';
        sql += "json_object(";
        auto end = std::min(columns.size(), start + kColumnsPerObject);
        for (std::size_t i = start; i < end; ++i) {
            if (i > start) sql += ',';
            sql += quoted_literal(columns[i].name);
            sql += ',';
            sql += quoted_identifier(columns[i].name);
        }
        sql += ')';
    }
    sql += " FROM ";
    sql += quoted_identifier(table);
    if (!where.empty()) {
        sql += " WHERE ";
        // The condition goes in verbatim, so callers build it from quoted identifiers and `?`
        // placeholders and leave the values to read_rows.
        sql += where;
    }
    // Needs a table with a rowid; SQLite tables declared WITHOUT ROWID have none.
    sql += " ORDER BY rowid";
    return sql;
}

StoreResult<void> require_native_table(std::string_view table) {
    if (!is_native_table(table)) return fail(StoreError::technical(kUnknownNativeTable));
    return {};
}

StoreResult<json> parse_row_text(const Statement& statement, int index) {
    auto text = TRY(statement.text(index));
    auto value = payload::parse_json_text(text);
    if (!value) return fail(StoreError::technical(value.error()));
    return std::move(*value);
}

// Values that SQLite's `IS` finds wherever the row read back as JSON holds them: null, texts,
// integers of the signed range, and booleans (which no stored value equals). A real may read back
// with other last digits than it is stored with, so floats are looked for in the whole table.
bool sqlite_finds_equal(const json& value) {
    // Unsigned has to be tested first, because nlohmann's is_number_integer is true for unsigned
    // values too. 9223372036854775807 passes, while 9223372036854775808 is refused here and would
    // otherwise not fit the int64 that bind_condition_value reads.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return value.is_null() || value.is_boolean() || value.is_number_integer() || value.is_string();
}

// Expects a value that sqlite_finds_equal accepts, or a text. The last branch reads whatever
// remains as a signed 64-bit integer, so a float would lose its fraction and an array would throw.
void bind_condition_value(Statement& statement, int index, const json& value) {
    if (value.is_null()) {
        statement.bind(index, nullptr);
    } else if (value.is_boolean()) {
        statement.bind(index, value.get<bool>());
    } else if (value.is_string()) {
        statement.bind(index, value.get_ref<const std::string&>());
    } else {
        statement.bind(index, value.get<std::int64_t>());
    }
}

// Conditions are bound by position from 1, so the placeholders in `sql` must stand in the same
// order as `conditions`. The first row that fails to read or parse ends the call with its error,
// and no partial list is returned.
StoreResult<std::vector<json>> read_rows(Connection& connection, std::string_view sql,
                                         std::span<const ColumnValue> conditions) {
    auto statement = TRY(connection.prepare(sql));
    int index = 0;
    for (const ColumnValue& condition : conditions)
        bind_condition_value(statement, ++index, condition.value);
    std::vector<json> rows;
    while (TRY(statement.step())) {
        json row = TRY(parse_row_text(statement, 0));
        // Further result columns hold the later column groups of a wide table. The groups share no
        // column, so merging them overwrites nothing.
        for (int part = 1; part < statement.column_count(); ++part) {
            json more = TRY(parse_row_text(statement, part));
            for (auto member = more.begin(); member != more.end(); ++member)
                row[member.key()] = std::move(member.value());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

std::string quoted_identifier(std::string_view name) { return quoted_with(name, '"'); }

std::string quoted_literal(std::string_view name) { return quoted_with(name, '\''); }

StoreResult<std::vector<TableColumn>> read_table_columns(Connection& connection,
                                                         std::string_view table) {
    TRY(require_native_table(table));
    auto statement = TRY(connection.prepare(kSelectColumns));
    statement.bind(1, table);
    std::vector<TableColumn> columns;
    while (TRY(statement.step())) {
        TableColumn column;
        column.name = TRY(statement.text(0));
        column.declared_type = TRY(statement.text(1));
        column.not_null = TRY(statement.integer(2)) != 0;
        // NULL means that the column declares no default; a declared one arrives as its SQL text.
        column.default_value = TRY(statement.optional_text(3));
        column.primary_key_position = static_cast<int>(TRY(statement.integer(4)));
        columns.push_back(std::move(column));
    }
    return columns;
}

StoreResult<std::vector<json>> read_native_rows(Connection& connection, std::string_view table) {
    auto columns = TRY(read_table_columns(connection, table));
    return read_native_rows(connection, table, columns);
}

StoreResult<std::vector<json>> read_native_rows(Connection& connection, std::string_view table,
                                                std::span<const TableColumn> columns) {
    return read_rows(connection, select_rows_sql(table, columns), {});
}

StoreResult<std::vector<json>> read_native_rows_with_ids(Connection& connection,
                                                         std::string_view table,
                                                         std::span<const TableColumn> columns,
                                                         const std::string& id_list) {
    // The whole list is wrapped as one JSON string and bound as a single text, such as ["a","b"],
    // which json_each expands inside SQLite. The statement thus stays the same for any number of
    // ids, and an id listed twice still gives its row once.
    const ColumnValue ids[] = {{"id", json(id_list)}};
    return read_rows(connection,
                     select_rows_sql(table, columns, "\"id\" IN (SELECT value FROM json_each(?))"),
                     ids);
}

StoreResult<std::span<const TableColumn>> TableColumnCache::columns(Connection& connection,
                                                                    std::string_view table) {
    // A failed read returns before anything is stored, so the next call tries again. The span
    // points into the map entry; std::map does not move its entries, so spans handed out earlier
    // survive later additions and last as long as the cache.
    auto found = tables_.find(table);
    if (found == tables_.end())
        found =
            tables_.emplace(std::string(table), TRY(read_table_columns(connection, table))).first;
    return std::span<const TableColumn>(found->second);
}

StoreResult<std::vector<json>> read_native_rows_matching(Connection& connection,
                                                         std::string_view table,
                                                         std::span<const ColumnValue> conditions,
                                                         ConditionJoin join) {
    auto columns = TRY(read_table_columns(connection, table));
    return read_native_rows_matching(connection, table, columns, conditions, join);
}

StoreResult<std::vector<json>> read_native_rows_matching(Connection& connection,
                                                         std::string_view table,
                                                         std::span<const TableColumn> columns,
                                                         std::span<const ColumnValue> conditions,
                                                         ConditionJoin join) {
    TRY(require_native_table(table));
    auto is_column = [&](const std::string& name) {
        return std::any_of(columns.begin(), columns.end(),
                           [&](const TableColumn& column) { return column.name == name; });
    };
    // One unsuitable condition gives up narrowing altogether. With OR, leaving just that condition
    // out would lose the rows that match it alone.
    bool narrows = !conditions.empty() &&
                   std::all_of(conditions.begin(), conditions.end(), [&](const ColumnValue& c) {
                       return is_column(c.column) && sqlite_finds_equal(c.value);
                   });
    if (!narrows) return read_rows(connection, select_rows_sql(table, columns), {});
    // `IS` rather than `=` lets a null condition find NULL columns, as `= NULL` is never true. Two
    // conditions joined by all give "task_id" IS ? AND "execution_date" IS ?, with the
    // placeholders in the order in which read_rows binds them.
    std::string where;
    for (const ColumnValue& condition : conditions) {
        if (!where.empty()) where += join == ConditionJoin::all ? " AND " : " OR ";
        where += quoted_identifier(condition.column);
        where += " IS ?";
    }
    return read_rows(connection, select_rows_sql(table, columns, where), conditions);
}

json native_key_of_row(std::span<const TableColumn> columns, const json& row) {
    json key = json::object();
    for (const TableColumn& column : columns) {
        // Example: with the primary key (owner_id, id), a row {"owner_id":"o","id":"a","name":"x"}
        // gives {"id":"a"}. A table without other key columns gives an empty object.
        if (column.primary_key_position < 1 || column.name == "owner_id") continue;
        key[column.name] = json_value_clone(json_member_or_null(row, column.name));
    }
    return key;
}
