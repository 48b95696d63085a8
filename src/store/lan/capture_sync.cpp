/*
 * Runs three operations on captures, each in one transaction: replacing the raw text, listing
 * conflicts, and settling a conflict with the service's copy. Both writers look up the operation
 * identifier in lan_capture_edits before writing, and their helpers add the log row and a content
 * event beside the capture change, so that all of it is committed together or not at all. The two
 * kinds of log entry differ in shape, an array for an edit and an object for a settlement, so an
 * identifier used by one is refused by the other.
 */
#include "store/lan/capture_sync.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "payload/json_value.h"
#include "payload/payload.h"
#include "platform/uuid.h"
#include "runtime/clock.h"
#include "store/database.h"
#include "store/json_values.h"
#include "store/lan/lan_capture.h"
#include "store/operation_journal.h"
#include "store/storage_log.h"
#include "store/text_chars.h"

namespace {

using nlohmann::json;

constexpr std::size_t kRawTextLimit = 100000;

constexpr const char* kInvalidOperationId = "操作标识无效";
constexpr const char* kInvalidRawText = "请填写 1–100000 字符原文";
constexpr const char* kOperationReusedText = "重试操作内容不一致";
constexpr const char* kEditTargetChanged = "原文已更新，请重新打开后编辑；草稿仍保留";
constexpr const char* kNoServiceCopy = "请等待服务端冲突版本到达";
constexpr const char* kUnreadableServiceCopy = "冲突内容无效";
constexpr const char* kConflictChanged = "冲突内容已更新，请刷新后再次选择";

constexpr std::string_view kReadLoggedPayload =
    "SELECT payload FROM lan_capture_edits WHERE operation_id=?";
constexpr std::string_view kInsertLoggedPayload =
    "INSERT INTO lan_capture_edits(operation_id,payload) VALUES(?,?)";
constexpr std::string_view kReadRawText = "SELECT raw_text FROM captures WHERE id=? AND owner_id=?";
// The version test sits in the WHERE clause, so test and write are one step: an edit expecting
// version 4 raises the row to 5, and a second edit expecting 4 then matches no row.
constexpr std::string_view kUpdateEditedText =
    "UPDATE captures SET raw_text=?,version=version+1 WHERE id=? AND owner_id=? AND version=? "
    "AND sync_deleted=0";
// The remote column may be NULL here, so a conflict is listed even before it can be settled;
// kReadServiceCopy asks for a non-NULL one.
constexpr std::string_view kListConflicts =
    "SELECT c.id,c.raw_text,p.remote FROM lan_pending p JOIN captures c ON c.id=p.id "
    "WHERE p.conflict=1 AND c.owner_id=?";
constexpr std::string_view kReadServiceCopy =
    "SELECT remote FROM lan_pending WHERE id=? AND conflict=1 AND remote IS NOT NULL";
constexpr std::string_view kInsertCopy =
    "INSERT INTO captures(id,owner_id,raw_text,created_at) VALUES(?,?,?,?)";
// There is no version test as in kUpdateEditedText, because write_resolution has already compared
// the local text in the same transaction.
constexpr std::string_view kTakeServiceCopy =
    "UPDATE captures SET raw_text=?,sync_deleted=?,version=version+1 WHERE id=? AND owner_id=?";
constexpr std::string_view kUpsertShadow =
    "INSERT INTO lan_shadow(id,version,raw_text,deleted) VALUES(?,?,?,?) ON CONFLICT(id) DO "
    "UPDATE SET version=excluded.version,raw_text=excluded.raw_text,deleted=excluded.deleted";
constexpr std::string_view kDeletePending = "DELETE FROM lan_pending WHERE id=?";

StoreError refused(const char* text) { return StoreError::technical(text); }

std::string now_text() { return format_log_time(current_time()); }

// The capture's raw text, or none when the owner has no such capture.
StoreResult<std::optional<std::string>> capture_text(Connection& connection,
                                                     std::string_view owner_id,
                                                     std::string_view id) {
    auto statement = TRY(connection.prepare(kReadRawText));
    statement.bind_all(id, owner_id);
    if (!TRY(statement.step())) return std::nullopt;
    return TRY(statement.text(0));
}

StoreResult<void> write_edit(Connection& connection, std::string_view owner_id,
                             const CaptureTextEdit& edit, const std::string& request) {
    // Read before the update, since afterwards the old text needed for the event's before member
    // is gone.
    const auto before = TRY(capture_text(connection, owner_id, edit.id));
    {
        auto update = TRY(connection.prepare(kUpdateEditedText));
        update.bind_all(edit.raw_text, edit.id, owner_id, edit.expected_version);
        TRY(update.run());
    }
    // The count belongs to the connection's latest completed write, so this must stay ahead of
    // insert_event. It is 0 when the capture is missing, has another owner, is marked deleted or
    // has moved to another version.
    if (sqlite3_changes(connection.raw()) != 1) return fail(refused(kEditTargetChanged));
    const json event = {{"after", {{"rawText", edit.raw_text}}},
                        {"before", {{"rawText", before ? json(*before) : json(nullptr)}}}};
    const std::string occurred_at = now_text();
    const std::string payload = compact_json(event);
    TRY(insert_event(connection, owner_id,
                     EventRow{.table = EventTable::content_events,
                              .id = edit.operation_id,
                              .kind = "capture_raw_edited",
                              .subject = edit.id,
                              .occurred_at = occurred_at,
                              .payload = payload}));
    // The request text logged here is what edit_capture_raw_text compares on a later call with the
    // same identifier.
    return run_statement(connection, kInsertLoggedPayload, edit.operation_id, request);
}

// The service's copy recorded with the capture's conflict; any failure of the read means there
// is none to settle yet.
StoreResult<LanCapture> recorded_service_copy(Connection& connection, std::string_view id) {
    // The lambda gives TRY its own function to return from, so a failed prepare, step or read ends
    // up in remote and is replaced below by one text.
    auto remote = [&]() -> StoreResult<std::string> {
        auto statement = TRY(connection.prepare(kReadServiceCopy));
        statement.bind_all(id);
        TRY(statement.step_one());
        return TRY(statement.text(0));
    }();
    if (!remote) return fail(refused(kNoServiceCopy));
    auto copy = payload::decode_text<LanCapture>(*remote);
    if (!copy) return fail(refused(kUnreadableServiceCopy));
    return std::move(*copy);
}

StoreResult<void> write_resolution(Connection& connection, std::string_view owner_id,
                                   const CaptureConflictDecision& decision, const json& request) {
    const std::optional<std::string> copy_id =
        decision.keep_copy ? std::optional(new_uuid_v4()) : std::nullopt;
    const LanCapture remote = TRY(recorded_service_copy(connection, decision.id));
    std::string current;
    {
        auto read = TRY(connection.prepare(kReadRawText));
        read.bind_all(decision.id, owner_id);
        TRY(read.step_one());
        current = TRY(read.text(0));
    }
    // The decision holds only for the two texts it was made on: if it names service version 7 and
    // version 8 has since been recorded, or the local text was edited meanwhile, it is refused
    // before any write.
    if (remote.version != decision.remote_version || current != decision.local_text) {
        return fail(refused(kConflictChanged));
    }
    if (copy_id)
        TRY(run_statement(connection, kInsertCopy, *copy_id, owner_id, current, now_text()));
    // The decision member must keep its name and element order, because resolve_capture_conflict
    // looks it up when the identifier comes again. The before member preserves the local text even
    // when no copy is kept.
    const json record = {{"kind", "sync_conflict_resolution"},
                         {"decision", request},
                         {"copyId", copy_id ? json(*copy_id) : json(nullptr)},
                         {"captureId", decision.id},
                         {"before", {{"rawText", current}}},
                         {"after", payload::to_value(remote)},
                         {"keepCopy", decision.keep_copy}};
    const std::string text = compact_json(record);
    TRY(run_statement(connection, kInsertLoggedPayload, decision.operation_id, text));
    const std::string occurred_at = now_text();
    TRY(insert_event(connection, owner_id,
                     EventRow{.table = EventTable::content_events,
                              .id = decision.operation_id,
                              .kind = "capture_sync_resolved",
                              .subject = decision.id,
                              .occurred_at = occurred_at,
                              .payload = text}));
    const std::int64_t deleted = remote.deleted ? 1 : 0;
    // The capture and the shadow count versions separately: with a local version of 5 and a
    // service version of 7, the capture goes to 6 and the shadow records 7.
    TRY(run_statement(connection, kTakeServiceCopy, remote.raw_text, deleted, decision.id,
                      owner_id));
    TRY(run_statement(connection, kUpsertShadow, decision.id, remote.version, remote.raw_text,
                      deleted));
    // The pending row holds the conflict mark and the service's copy, so removing it also takes
    // the capture off the conflict list.
    return run_statement(connection, kDeletePending, decision.id);
}

}  // namespace

StoreResult<void> edit_capture_raw_text(OpenDatabase& database, const CaptureTextEdit& edit) {
    if (!parse_uuid(edit.operation_id)) return fail(refused(kInvalidOperationId));
    if (!text_within_limit(edit.raw_text, kRawTextLimit, false)) {
        return fail(refused(kInvalidRawText));
    }
    // The edit is compared as text on a repeat, so the order and form of these elements must stay
    // fixed, or edits already logged would be refused as different content.
    const std::string request =
        compact_json(json::array({edit.id, edit.expected_version, edit.raw_text}));
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    // The replay test comes before the version test: a replay succeeds however the capture
    // changed since.
    if (auto logged = TRY(query_optional_text(connection, kReadLoggedPayload, edit.operation_id))) {
        if (*logged != request) return fail(refused(kOperationReusedText));
        // Nothing has been written yet, so returning without a commit loses nothing.
        return {};
    }
    TRY(write_edit(connection, database.owner_id, edit, request));
    return transaction.commit();
}

StoreResult<std::vector<CaptureConflictRow>> list_capture_conflicts(OpenDatabase& database) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    std::vector<CaptureConflictRow> rows;
    {
        auto statement = TRY(connection.prepare(kListConflicts));
        statement.bind_all(database.owner_id);
        while (TRY(statement.step())) {
            rows.push_back(CaptureConflictRow{TRY(statement.text(0)), TRY(statement.text(1)),
                                              TRY(statement.optional_text(2))});
        }
    }
    TRY(transaction.commit());
    return rows;
}

StoreResult<void> resolve_capture_conflict(OpenDatabase& database,
                                           const CaptureConflictDecision& decision) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    if (!parse_uuid(decision.operation_id)) return fail(refused(kInvalidOperationId));
    const json request = json::array(
        {decision.id, decision.remote_version, decision.local_text, decision.keep_copy});
    if (auto logged =
            TRY(query_optional_text(connection, kReadLoggedPayload, decision.operation_id))) {
        // A logged text that does not parse is reported as an error rather than taken for a new
        // operation, so nothing is written in that case.
        auto stored = payload::parse_json_text(*logged);
        if (!stored) return fail(StoreError::technical(std::move(stored.error())));
        if (!payload::json_value_eq(json_member_or_null(*stored, "decision"), request)) {
            return fail(refused(kOperationReusedText));
        }
        return {};
    }
    TRY(write_resolution(connection, database.owner_id, decision, request));
    return transaction.commit();
}
