// The side writes of a capture: its clarification into checked outputs under a resolution row,
// or the undoing of that clarification.
#include <optional>
#include <string>

#include "payload/json_value.h"
#include "platform/uuid.h"
#include "store/entities/entity_side_writes.h"
#include "store/entities/entity_task_writes.h"
#include "store/entity_identity/json_fields.h"
#include "store/entity_identity/record_uuid.h"
#include "store/json_values.h"

namespace {
using nlohmann::json;

// A row counts as live while its `deleted_at` is null, so a soft-deleted output answers false
// here.
constexpr const char* kLiveTask =
    "SELECT EXISTS(SELECT 1 FROM tasks WHERE id=? AND deleted_at IS NULL)";
constexpr const char* kLiveRecord =
    "SELECT EXISTS(SELECT 1 FROM records WHERE id=? AND deleted_at IS NULL)";
// The resolution is found through the capture's own `resolution_id`; a capture without one matches
// no row and the update does nothing. COALESCE keeps the first undo time when the same undo is
// applied again, while `kept` is rewritten each time.
constexpr const char* kUndoResolution =
    "UPDATE resolutions SET undone_at=COALESCE(undone_at,?),kept=? WHERE id=(SELECT "
    "resolution_id FROM captures WHERE id=?)";
// `resolution_id` stays on the capture, so a repeated undo still reaches the same resolution row.
constexpr const char* kCaptureBackToPending =
    "UPDATE captures SET state='pending',retained_outputs=? WHERE id=?";
// Column order is shared with `kSelectTaskOutput`: title, text, source capture. `resolved_output`
// reads both by position, so the two must change together.
constexpr const char* kSelectRecordOutput =
    "SELECT title,body,source_capture_id FROM records WHERE id=?";
constexpr const char* kSelectTaskOutput =
    "SELECT title,notes,source_capture_id FROM tasks WHERE id=?";
constexpr const char* kSelectStoredOutputs = "SELECT outputs FROM resolutions WHERE id=?";
// On conflict `capture_id` and `created_at` keep their stored values. Clearing `undone_at` and
// `kept` puts an undone resolution back in force when its clarification arrives again.
constexpr const char* kUpsertResolution =
    "INSERT INTO resolutions(id,capture_id,outputs,created_at) VALUES(?,?,?,?) ON CONFLICT(id) "
    "DO UPDATE SET outputs=excluded.outputs,undone_at=NULL,kept=0";
constexpr const char* kCaptureProcessed =
    "UPDATE captures SET state='processed',resolution_id=?,retained_outputs=0 WHERE id=?";

constexpr std::size_t kMaxOutputs = 100;

// `status` decides whenever it is present, and `state` counts only without it: {status: "pending",
// state: "processed"} takes the undo path, {state: "processed"} alone the clarification path.
bool takes_clarification_path(const json& data) {
    if (json_string_field(data, "status") == "clarified") return true;
    return !data.contains("status") && json_string_field(data, "state") == "processed";
}

// Whether any of the last outputs still lives; every one is asked.
StoreResult<bool> any_output_kept(Connection& connection, const json& last_outputs) {
    bool kept = false;
    if (!last_outputs.is_array()) return kept;
    for (const json& item : last_outputs) {
        // Any kind other than "task" is looked up among the records.
        const char* sql = json_string_field(item, "kind") == "task" ? kLiveTask : kLiveRecord;
        bool live = TRY(query_flag(connection, sql, json_string_field(item, "id")));
        // The query has already run above, so a failing lookup fails the undo even after a live
        // output was found.
        kept = kept || live;
    }
    return kept;
}

// Whether outputs survive is read first, because both updates store that one answer: `kept` on the
// resolution and `retained_outputs` on the capture.
StoreResult<void> undo_clarification(Connection& connection, const Entity& entity) {
    bool kept = TRY(any_output_kept(connection, json_member_or_null(entity.data, "lastOutputs")));
    TRY(run_statement(connection, kUndoResolution, entity.updated_at, kept, entity.id));
    return run_statement(connection, kCaptureBackToPending, kept, entity.id);
}

bool has_positive_version(const json& output) {
    auto version = json_integer_view(json_member_or_null(output, "version"));
    return version && *version > 0;
}

// The stored form {body, id, kind, title} of one output, read from the record or task it names,
// which must have been made from `capture_id` (soft-deleted rows count).
StoreResult<json> resolved_output(Connection& connection, const std::string& capture_id,
                                  const json& output) {
    std::string kind = json_string_field(output, "kind");
    std::string id = json_string_field(output, "id");
    if (!parse_uuid(id)) return fail(StoreError::technical(kOutputIdInvalid));
    // An unknown kind leaves `sql` null and is refused before anything is prepared.
    const char* sql = kind == "record" ? kSelectRecordOutput
                      : kind == "task" ? kSelectTaskOutput
                                       : nullptr;
    if (!sql) return fail(StoreError::technical(kOutputKindInvalid));
    auto statement = TRY(connection.prepare(sql));
    statement.bind_all(id);
    if (!TRY(statement.step())) return fail(StoreError::technical(kOutputMissing));
    auto source = TRY(statement.optional_text(2));
    // An absent source capture compares unequal to `capture_id`, so a row that was not made from a
    // capture is refused too.
    if (source != capture_id || !has_positive_version(output))
        return fail(StoreError::technical(kOutputReferenceInvalid));
    std::string title = TRY(statement.text(0));
    std::string body = TRY(statement.text(1));
    // Title and body come from the stored row, not from the incoming output, whose own copies of
    // them are ignored.
    return json{{"body", body}, {"id", id}, {"kind", kind}, {"title", title}};
}

// The data's `resolutionId` when it is a UUID and, where it names a stored resolution, that
// resolution lists the same outputs: a replay reuses its row, another clarification's row is
// never taken over.
StoreResult<std::optional<std::string>> reusable_resolution_id(Connection& connection,
                                                               const json& data,
                                                               const json::array_t& outputs) {
    const std::string* given_text = optional_string_field(data, "resolutionId");
    auto given = optional_text_to_owned(optional_uuid_text_check(
        given_text ? std::optional<std::string_view>(*given_text) : std::nullopt));
    if (!given) return given;
    auto statement = TRY(connection.prepare(kSelectStoredOutputs));
    statement.bind_all(*given);
    // An id with no stored row passes and will name a new one. When the stored ids differ, the
    // empty result makes `clarify` fall back to a derived id.
    if (TRY(statement.step()) && stored_ids_differ(TRY(statement.optional_text(0)), outputs))
        return std::optional<std::string>();
    return given;
}

// All outputs are resolved before the first write, so one bad output fails the clarification with
// neither the resolution nor the capture touched.
StoreResult<void> clarify(Connection& connection, const Entity& entity) {
    const json& outputs = json_member_or_null(entity.data, "outputs");
    if (!outputs.is_array() || outputs.empty() || outputs.size() > kMaxOutputs)
        return fail(StoreError::technical(kOutputsInvalid));
    const auto& items = outputs.get_ref<const json::array_t&>();
    json resolved = json::array();
    for (const json& output : items)
        resolved.push_back(TRY(resolved_output(connection, entity.id, output)));
    auto given = TRY(reusable_resolution_id(connection, entity.data, items));
    std::string resolution = resolve_mobile_resolution(given, entity.id, items);
    // `updated_at` becomes the creation time of a new resolution row only; an existing row keeps
    // its own.
    TRY(run_statement(connection, kUpsertResolution, resolution, entity.id, compact_json(resolved),
                      entity.updated_at));
    return run_statement(connection, kCaptureProcessed, resolution, entity.id);
}

}  // namespace

// Data with neither `status` nor `outputs` leaves the capture's resolution alone. With `outputs`
// but no `status`, a `state` other than "processed" leads to the undo.
StoreResult<void> apply_capture_resolution(Connection& connection, const Entity& entity) {
    if (entity.kind != "capture") return {};
    if (!entity.data.contains("status") && !entity.data.contains("outputs")) return {};
    if (takes_clarification_path(entity.data)) return clarify(connection, entity);
    return undo_clarification(connection, entity);
}

// Without a given id, the id is derived from the capture id and the output ids in their listed
// order, as in [capture, [a, b]]. Changing that shape would stop replays from finding the rows
// already stored.
std::string resolve_mobile_resolution(const std::optional<std::string>& given,
                                      std::string_view capture_id,
                                      const std::vector<json>& outputs) {
    if (given) return *given;
    json ids = json::array();
    for (const json& output : outputs) ids.push_back(json_member_or_null(output, "id"));
    return derive_record_uuid("mobile_resolution", json::array({std::string(capture_id), ids}));
}

// A null stored list counts as no difference, so its row may be reused.
bool stored_ids_differ(const std::optional<std::string>& stored, const std::vector<json>& given) {
    if (!stored) return false;
    // Parsing with exceptions off turns malformed text into a discarded value, which is not an
    // array and so counts as different.
    json parsed = json::parse(*stored, nullptr, false);
    if (!parsed.is_array()) return true;
    return payload::collect_json_ids(parsed.get_ref<const json::array_t&>()) !=
           payload::collect_json_ids(given);
}

// The result views the caller's text, which must outlive it; `optional_text_to_owned` makes the
// copy that can be kept.
std::optional<std::string_view> optional_uuid_text_check(std::optional<std::string_view> text) {
    if (!text || !parse_uuid(*text)) return std::nullopt;
    return text;
}

std::optional<std::string> optional_text_to_owned(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return std::string(*text);
}
