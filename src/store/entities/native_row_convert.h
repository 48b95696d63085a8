#pragma once
// An incoming entity as the one native row that stands for it: the table of its kind, the row
// it carries or the local row, its data members mapped onto columns under the rules of the kind,
// and every column of the table filled (owner, next version, deletion moment, defaults). The
// batch writes the answered row in place of the old one, whole. Reads only, on the caller's
// connection inside its transaction; the native tables are read by key, never whole, for the
// rows the conversion looks up.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "store/database.h"
#include "store/entities/entity_payloads.h"
#include "store/entity_identity/native_rows.h"
#include "store/store_error.h"

inline constexpr const char* kInvalidNativeData = "无效原生数据";
inline constexpr const char* kIntervalOutOfRange = "重复间隔超出范围";
inline constexpr const char* kReviewBodyMismatch = "周回顾正文须与结构化字段一致";
inline constexpr const char* kReviewNeedsStructuredEdit = "请使用结构化周回顾字段编辑这条记录";
inline constexpr const char* kInvalidSyncedViewFilter = "同步保存视图筛选格式无效";
inline constexpr const char* kVersionedRowWithoutKey = "原生版本行缺少主键";

// A native table and one complete row of it: one member per column.
struct NativeRow {
    std::string table;
    nlohmann::json row;
    // The entity's local row as read for the conversion (kinds other than `desktop_row`), when
    // there is one.
    std::optional<nlohmann::json> current = {};
};

// None for a kind without a table of its own (plans, habit checks, focus records, kinds no peer
// defined, a `desktop_row` without a text `table`); else the row to write; else the first
// failure's text.
StoreResult<std::optional<NativeRow>> convert_native_row(Connection& connection,
                                                         const Entity& entity,
                                                         std::string_view owner_id);
// The same, the table's columns taken from `columns` (a batch converts many rows of a table).
StoreResult<std::optional<NativeRow>> convert_native_row(Connection& connection,
                                                         const Entity& entity,
                                                         std::string_view owner_id,
                                                         TableColumnCache& columns);

// The row convert_native_row gives `entity` now, known without converting it again from
// `earlier`, its conversion earlier in the caller's transaction: the same row under the next
// version. Holds for a task that carries its desktop row, whose date members are texts or null
// and whose desktop date columns are texts, null or missing, when only the application of
// `earlier` (its rows, side writes and mirror rows, all of tasks) and the writing of kept local
// forms came between. None for any other entity, which must be converted.
StoreResult<std::optional<NativeRow>> convert_native_row_again(Connection& connection,
                                                               const Entity& entity,
                                                               TableColumnCache& columns,
                                                               NativeRow earlier);

// The stored filter of a synced saved view: its `nativeQuery` or `query` object, else the default
// query around the mobile filter members of `data`. It must read as a view query
// ("同步保存视图筛选格式无效") and pass the saved-view rules (their "USER:" text unchanged).
StoreResult<nlohmann::json> convert_view_filter(const nlohmann::json& data);
