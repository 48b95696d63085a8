#include "store/views/view_command.h"

#include <sqlite3.h>

#include <variant>

#include "payload/payload.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/text_chars.h"
#include "store/validation.h"
#include "store/views/view_query_check.h"

namespace {

constexpr std::string_view kKind = "saved_view";
constexpr std::size_t kNameLimit = 120;

constexpr std::string_view kStoredView =
    "SELECT version,deleted_at FROM saved_views WHERE id=? AND owner_id=?";
// The update touches only the owner's row: an id held by another owner changes no row.
constexpr std::string_view kUpsert =
    "INSERT INTO saved_views(id,owner_id,name,query_json,is_followed,created_at,updated_at) "
    "VALUES(?,?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET name=excluded.name,"
    "query_json=excluded.query_json,is_followed=excluded.is_followed,"
    "updated_at=excluded.updated_at,version=saved_views.version+1 WHERE "
    "saved_views.owner_id=excluded.owner_id";
constexpr std::string_view kDelete =
    "UPDATE saved_views SET deleted_at=?,updated_at=?,version=version+1 WHERE id=? AND "
    "owner_id=? AND version=? AND deleted_at IS NULL";

StoreResult<void> require_one_change(Connection& connection) {
    if (sqlite3_changes(connection.raw()) != 1) return fail(StoreError::state_conflict());
    return {};
}

// A task list or a mobile view, under a name that is not blank and not too long as typed.
StoreResult<void> check_saved_form(const ViewSave& save) {
    const bool list_form = save.query.entity_type == "task" ||
                           (save.query.mobile_filter && !save.query.mobile_filter->is_null());
    if (!list_form || trim_unicode_white_space(save.name).empty() ||
        count_chars(save.name) > kNameLimit) {
        return fail(StoreError::user("保存视图需要名称，且仅支持任务清单"));
    }
    return {};
}

// An existing view moves on only from the version the client read; a new one from none.
StoreResult<void> check_version(Connection& connection, std::string_view owner_id,
                                const ViewSave& save) {
    auto select = TRY(connection.prepare(kStoredView));
    select.bind_all(save.id, owner_id);
    if (!TRY(select.step())) {
        if (save.expected_version) return fail(StoreError::state_conflict());
        return {};
    }
    const std::int64_t version = TRY(select.integer(0));
    const bool deleted = TRY(select.optional_text(1)).has_value();
    if (deleted || save.expected_version != version) return fail(StoreError::state_conflict());
    return {};
}

StoreResult<void> apply_save(Connection& connection, std::string_view owner_id,
                             const ViewCommand& command, const ViewSave& save) {
    if (!is_identifier_text(save.id)) return fail(StoreError::user("无效视图标识"));
    if (auto refused = validate_view_query(save.query)) return fail(*refused);
    TRY(check_saved_form(save));
    TRY(check_version(connection, owner_id, save));
    TRY(run_statement(connection, kUpsert, save.id, owner_id, trim_unicode_white_space(save.name),
                      payload::write_text(save.query), save.followed, command.occurred_at,
                      command.occurred_at));
    return require_one_change(connection);
}

StoreResult<void> apply_delete(Connection& connection, std::string_view owner_id,
                               const ViewCommand& command, const ViewDelete& remove) {
    TRY(run_statement(connection, kDelete, command.occurred_at, command.occurred_at, remove.id,
                      owner_id, remove.expected_version));
    return require_one_change(connection);
}

std::string_view view_id(const ViewAction& action) {
    return std::visit([](const auto& variant) -> std::string_view { return variant.id; },
                      static_cast<const ViewAction::variant_type&>(action));
}

}  // namespace

StoreResult<void> run_view_command(OpenDatabase& database, const ViewCommand& command) {
    TRY(validate_operation_stamp(command.operation_id, command.occurred_at));
    const std::string text = payload::write_text(command);
    const std::string_view owner_id = database.owner_id;
    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = kKind,
                             .payload = text,
                             .created_at = command.occurred_at,
                             .event = EventRow{.table = EventTable::content_events,
                                               .id = command.operation_id,
                                               .kind = kKind,
                                               .subject = view_id(command.action),
                                               .occurred_at = command.occurred_at,
                                               .payload = text},
                             .immediate = true};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            if (const auto* save = std::get_if<ViewSave>(&command.action)) {
                return apply_save(connection, owner_id, command, *save);
            }
            return apply_delete(connection, owner_id, command,
                                std::get<ViewDelete>(command.action));
        },
        no_answer);
}
