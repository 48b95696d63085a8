#pragma once
// Plain reads of the entity benchmarks' baselines: a catalogue table's rows as JSON objects, and
// stepping a statement with every JSON object text of its rows parsed, as the least a reader of
// those rows must do.
#include <sqlite3.h>

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "driver_support.h"
#include "store/entity_identity/native_rows.h"

namespace bench {

// Every row of `table` in rowid order as `json_object` over all its columns.
inline sqlite3_stmt* prepare_json_rows(DirectConnection& db, std::string_view table) {
    std::string pieces;
    sqlite3_stmt* columns = db.prepare("SELECT name FROM pragma_table_info(?)");
    sqlite3_bind_text(columns, 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
    while (sqlite3_step(columns) == SQLITE_ROW) {
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(columns, 0));
        if (!pieces.empty()) pieces += ',';
        pieces += quoted_literal(name) + ',' + quoted_identifier(name);
    }
    sqlite3_finalize(columns);
    std::string sql =
        "SELECT json_object(" + pieces + ") FROM " + quoted_identifier(table) + " ORDER BY rowid";
    return db.prepare(sql.c_str());
}

// Steps `statement` to its end and resets it, parsing every text column that holds a JSON
// object; answers the number of rows.
inline std::size_t step_parsing_json(sqlite3_stmt* statement) {
    std::size_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            if (sqlite3_column_type(statement, c) != SQLITE_TEXT) continue;
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            if (text[0] != '{') continue;
            nlohmann::json value = nlohmann::json::parse(text);
            if (value.is_discarded()) fail("unreadable row");
        }
        ++rows;
    }
    sqlite3_reset(statement);
    return rows;
}

}  // namespace bench
