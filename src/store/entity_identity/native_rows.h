#pragma once
// Native tables of the catalogue read as JSON: their column description, every row as one object
// in rowid order, and the native key that names one row on every peer. Everything runs on the
// caller's connection; nothing here begins or commits.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "payload/row_orders.h"
#include "store/database.h"
#include "store/store_error.h"

using TableColumn = payload::ColumnInfo;

// The columns of a catalogue table in table order, from pragma_table_info with the name bound.
// A name outside the catalogue is refused with "未知原生数据表" before any statement runs.
StoreResult<std::vector<TableColumn>> read_table_columns(Connection& connection,
                                                         std::string_view table);

// The column lists of catalogue tables, each read once while the cache lives (one batch of
// work), as read_table_columns gives them.
class TableColumnCache {
  public:
    StoreResult<std::span<const TableColumn>> columns(Connection& connection,
                                                      std::string_view table);

  private:
    std::map<std::string, std::vector<TableColumn>, std::less<>> tables_;
};

// Every row of a catalogue table as a JSON object of all its columns, in rowid order: integers
// as integers, reals as numbers, texts as strings, NULL as null. Refused like read_table_columns.
StoreResult<std::vector<nlohmann::json>> read_native_rows(Connection& connection,
                                                          std::string_view table);
// The same with the table's columns as read_table_columns gave them already.
StoreResult<std::vector<nlohmann::json>> read_native_rows(Connection& connection,
                                                          std::string_view table,
                                                          std::span<const TableColumn> columns);

// The rows of a catalogue table whose `id` is one of the texts of `id_list` (a JSON array text),
// in rowid order, found through the table's key. Refused like read_table_columns.
StoreResult<std::vector<nlohmann::json>> read_native_rows_with_ids(
    Connection& connection, std::string_view table, std::span<const TableColumn> columns,
    const std::string& id_list);

// One condition of a narrowed read: the column holds the value.
struct ColumnValue {
    std::string column;
    nlohmann::json value;
};
enum class ConditionJoin { all, any };

// The rows of a catalogue table, in rowid order, that may hold the values: those SQLite finds
// by `"column" IS ?` for each condition, joined by AND (all) or OR (any), through the table's
// indexes. Every row whose members equal the values by json_value_eq is among them, and the
// caller picks among them as it would among read_native_rows, which this falls back to when no
// condition is given, a column is missing, or a value is one SQLite could compare otherwise than
// the JSON (a float, an array, an object, an integer beyond the signed range).
StoreResult<std::vector<nlohmann::json>> read_native_rows_matching(
    Connection& connection, std::string_view table, std::span<const ColumnValue> conditions,
    ConditionJoin join = ConditionJoin::all);
// The same with the table's columns already read.
StoreResult<std::vector<nlohmann::json>> read_native_rows_matching(
    Connection& connection, std::string_view table, std::span<const TableColumn> columns,
    std::span<const ColumnValue> conditions, ConditionJoin join = ConditionJoin::all);

// The native key of `row`: one member per primary-key column other than "owner_id", holding a
// copy of the row's member (null when missing or when `row` is not an object).
nlohmann::json native_key_of_row(std::span<const TableColumn> columns, const nlohmann::json& row);

// `name` as an SQL identifier between double quotes and as a string literal between single
// quotes, each with its own quote doubled inside.
std::string quoted_identifier(std::string_view name);
std::string quoted_literal(std::string_view name);
