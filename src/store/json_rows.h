#pragma once
// Row helpers shared by the feature stores: parsing the JSON texts a query returns, building
// the snapshot objects of typed rows, and picking rows out of a row list. All pure functions.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "payload/payload.h"
#include "runtime/clock.h"
#include "store/json_values.h"
#include "store/row_records.h"
#include "store/store_error.h"

// The entity and sync-push records belong to the mirror and the sync client; the helpers that
// take them are templates, so that the store core includes neither.

// --- Row parsers: one value per text, in order. ---

// Every text is valid JSON (built by the database's json_object); a text that is not fails the
// read with the JSON reader's message.
StoreResult<std::vector<nlohmann::json>> parse_row_texts(std::vector<std::string> texts);

// A text that is not valid JSON gives null in its place.
std::vector<nlohmann::json> parse_row_texts_or_null(std::vector<std::string> texts);

// The first text that is not valid JSON fails the whole list with the JSON reader's message.
StoreResult<std::vector<nlohmann::json>> parse_row_texts_checked(std::vector<std::string> texts);

// Each text read as a sync push record; the first that is not one fails the list with the
// reader's message (valid JSON of another shape included).
template <class Command>
StoreResult<std::vector<Command>> parse_pending_commands(std::vector<std::string> texts) {
    std::vector<Command> commands;
    commands.reserve(texts.size());
    for (const auto& text : texts) {
        auto command = payload::decode_text<Command>(text);
        if (!command) return store_failure(std::move(command.error()));
        commands.push_back(std::move(*command));
    }
    return commands;
}

// The ids of the changes of one pending command, added to the sorted set.
template <class Change>
void collect_pending_change_ids(std::vector<Change> changes, std::set<std::string>& ids) {
    for (auto& change : changes) ids.insert(std::move(change.id));
}

// One row of "SELECT id,kind,version,data,deleted,created_at,updated_at FROM lan_entities".
struct EntityRow {
    std::string id;
    std::string kind;
    std::int64_t version = 0;
    std::string data;
    bool deleted = false;
    std::string created_at;
    std::string updated_at;
};

// Entities with `data` parsed; the first `data` that is not valid JSON fails the whole load.
template <class Entity>
StoreResult<std::vector<Entity>> entity_from_row(std::vector<EntityRow> rows) {
    std::vector<Entity> entities;
    entities.reserve(rows.size());
    for (auto& row : rows) {
        auto data = payload::parse_json_text(row.data);
        if (!data) return store_failure(std::move(data.error()));
        Entity entity;
        entity.id = std::move(row.id);
        entity.kind = std::move(row.kind);
        entity.version = row.version;
        entity.data = std::move(*data);
        entity.deleted = row.deleted;
        entity.created_at = std::move(row.created_at);
        entity.updated_at = std::move(row.updated_at);
        entities.push_back(std::move(entity));
    }
    return entities;
}

// An independent deep copy of all seven fields of an entity.
template <class Entity>
Entity clone_entity_record(const Entity& entity) {
    Entity copy;
    copy.id = entity.id;
    copy.kind = entity.kind;
    copy.version = entity.version;
    copy.data = json_value_clone(entity.data);
    copy.deleted = entity.deleted;
    copy.created_at = entity.created_at;
    copy.updated_at = entity.updated_at;
    return copy;
}

// Each trash batch text with `expiresAt` (recoveryStartedAt + recovery_days, UTC, three
// fraction digits and "Z") and `canRestore` (now strictly before the expiry). Fails the whole
// list: the reader's message, "Missing recovery time", or the recovery time's "USER:" texts.
StoreResult<std::vector<nlohmann::json>> trash_batch_with_expiry(std::vector<std::string> texts,
                                                                 std::int64_t recovery_days,
                                                                 Instant now);

// --- Row pickers. A row that is not an object has "" for every member text. ---

// The rows whose member text "habit_id" (or "template_id") equals `id`, in order.
std::vector<nlohmann::json> rows_with_habit_id(std::vector<nlohmann::json> rows,
                                               std::string_view id);
std::vector<nlohmann::json> rows_with_template_id(std::vector<nlohmann::json> rows,
                                                  std::string_view id);

// The first row whose member text "record_id" (or "project_id") equals `id`.
std::optional<nlohmann::json> find_row_by_record_id(std::vector<nlohmann::json> rows,
                                                    std::string_view id);
std::optional<nlohmann::json> find_row_by_project_id(std::vector<nlohmann::json> rows,
                                                     std::string_view id);

// The first row that matches every pattern member whose key does not begin with "_": the row's
// member (null when it lacks one) must be json_value_eq to the pattern's value.
std::optional<nlohmann::json> find_row_by_fields(std::vector<nlohmann::json> rows,
                                                 const nlohmann::json& pattern);

// The first row of the entity: its member text "id" equals the entity's id, or, for kind
// "settings", its member text "owner_id" equals the local owner.
template <class Entity>
std::optional<nlohmann::json> find_entity_row(std::vector<nlohmann::json> rows,
                                              const Entity& entity, std::string_view owner_id) {
    for (auto& row : rows) {
        if (json_string_field(row, "id") == entity.id ||
            (entity.kind == "settings" && json_string_field(row, "owner_id") == owner_id)) {
            return std::move(row);
        }
    }
    return std::nullopt;
}

// The first existing row that `new_row` would collide with by natural key: "daily_plan_items"
// by owner, task_id and execution_date; "labels" by owner and name; no other table has one.
// Only the table name is compared; nothing here builds SQL.
std::optional<nlohmann::json> find_row_by_natural_key(std::vector<nlohmann::json> rows,
                                                      std::string_view table,
                                                      std::string_view owner_id,
                                                      const nlohmann::json& new_row);

// --- Row builders. ---

struct AchievementRow {
    std::string id;
    std::string milestone;
    std::string reward;
    std::string created_at;
    std::optional<std::string> claimed_at;
};

struct SavedViewRow {
    std::string id;
    std::string name;
    std::string query_json;
    bool is_followed = false;
    std::int64_t version = 0;
};

struct LabelRow {
    std::string id;
    std::string name;
};

struct CaptureConflictRow {
    std::string id;
    std::string raw_text;
    std::optional<std::string> remote;
};

// {id, milestone, reward, achievedAt (created_at), claimedAt (or null)} per row.
std::vector<nlohmann::json> achievement_json(std::vector<AchievementRow> rows);

// {id, name} per row.
std::vector<nlohmann::json> label_json(std::vector<LabelRow> rows);

// {id, name, query (query_json parsed), followed, version} per row; the first query_json that
// is not valid JSON fails the whole list with the reader's message.
StoreResult<std::vector<nlohmann::json>> saved_view_json(std::vector<SavedViewRow> rows);

// {id, localText (raw_text), remote (parsed, or null when NULL or not valid JSON)} per row.
std::vector<nlohmann::json> capture_conflict_json(std::vector<CaptureConflictRow> rows);

// The AI context's tasks: title, completion criteria and status reason cut to 250, 200 and 300
// characters, the predecessors of each task from the (task_id, predecessor_id) pairs in their
// order, and the execution date from plan_value, else execution_date. Sets `truncated` when a
// cut removed characters; never clears it.
std::vector<nlohmann::json> ai_task_json(
    std::vector<ProjectSnapshotTaskRow> rows,
    const std::vector<std::pair<std::string, std::string>>& dependencies, std::string_view zone,
    bool& truncated);

// The AI context's records: title cut to 120 characters, body to a 500-character excerpt, and
// their own `truncated` flag, which also sets the context's.
std::vector<nlohmann::json> ai_record_json(std::vector<ProjectRecordRow> rows, bool& truncated);

// (id, version) of the same rows, in order.
std::vector<std::pair<std::string, std::int64_t>> record_versions(
    std::vector<ProjectRecordRow> rows);

// The cultivation snapshot's agreements; `taskIds` is task_ids read as a JSON array of
// strings, or [] when it is anything else.
std::vector<nlohmann::json> reward_agreement_json(std::vector<RewardAgreementRow> rows);
