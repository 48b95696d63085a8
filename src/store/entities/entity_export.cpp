#include "store/entities/entity_export.h"

#include <algorithm>
#include <array>
#include <optional>

#include "payload/payload.h"
#include "store/entities/entity_fields.h"
#include "store/entities/entity_kinds.h"
#include "store/entities/entity_mirror.h"
#include "store/entities/entity_rows.h"
#include "store/entities/rule_history.h"
#include "store/entity_identity/entity_ids.h"
#include "store/entity_identity/json_fields.h"
#include "store/entity_identity/native_keys.h"
#include "store/entity_identity/native_rows.h"
#include "store/entity_identity/native_tables.h"
#include "store/json_values.h"
#include "store/projects/project_rows.h"
#include "store/reviews/review_rows.h"

namespace {
using nlohmann::json;

constexpr const char* kSelectLocalCopies = "SELECT payload,id FROM lan_entity_local";
// The kept copies a keyed export needs: those of the wanted ids, and every one that is, or
// stands in for a mirror row, of a kind whose ids follow from a natural key (each through an
// index). A copy is stored under the id its payload carries.
constexpr const char* kSelectLocalCopiesOf =
    "SELECT payload FROM lan_entity_local WHERE id IN (SELECT value FROM json_each(?) UNION ALL "
    "SELECT id FROM lan_entities WHERE kind IN ('settings','plan','habit_check') UNION ALL "
    "SELECT id FROM lan_entity_local WHERE "
    "json_extract(payload,'$.kind') IN ('settings','plan','habit_check'))";
constexpr const char* kSelectZone = "SELECT time_zone FROM workspace_settings LIMIT 1";
// Every resolution at once, as "SELECT outputs FROM resolutions WHERE id=? AND capture_id=?"
// answers it per capture (the id is the table's key).
constexpr const char* kSelectOutputs =
    "SELECT id,capture_id,outputs FROM resolutions WHERE typeof(id)='text' AND "
    "typeof(capture_id)='text'";
// The latest execution date of every task at once, as "... WHERE task_id=? AND removed=0 ORDER
// BY execution_date DESC LIMIT 1" answers it per task (max orders values as ORDER BY does).
constexpr const char* kSelectExecutionDates =
    "SELECT task_id,max(execution_date) FROM daily_plan_items WHERE removed=0 AND "
    "typeof(task_id)='text' GROUP BY task_id";
constexpr const char* kSelectExecutionDatesOf =
    "SELECT task_id,max(execution_date) FROM daily_plan_items WHERE removed=0 AND "
    "typeof(task_id)='text' AND task_id IN (SELECT value FROM json_each(?)) GROUP BY task_id";
// Every task's label names and every record's links at once, each group in the order the
// statement per task ("... WHERE tl.task_id=? ORDER BY l.name") or per record ("... WHERE
// record_id=? ORDER BY target_type,target_id") gives it.
constexpr const char* kSelectTags =
    "SELECT tl.task_id,l.name FROM labels l JOIN task_labels tl ON tl.label_id=l.id "
    "WHERE typeof(tl.task_id)='text' ORDER BY tl.task_id,l.name";
constexpr const char* kSelectTagsOf =
    "SELECT tl.task_id,l.name FROM labels l JOIN task_labels tl ON tl.label_id=l.id "
    "WHERE typeof(tl.task_id)='text' AND tl.task_id IN (SELECT value FROM json_each(?)) "
    "ORDER BY tl.task_id,l.name";
constexpr const char* kSelectLinks =
    "SELECT record_id,target_type,target_id FROM record_links WHERE typeof(record_id)='text' "
    "ORDER BY record_id,target_type,target_id";
constexpr const char* kSelectLinksOf =
    "SELECT record_id,target_type,target_id FROM record_links WHERE typeof(record_id)='text' "
    "AND record_id IN (SELECT value FROM json_each(?)) ORDER BY record_id,target_type,target_id";
// The generic tables that hold a row tied to one of the wanted ids in the mirror.
constexpr const char* kSelectTiedTablesOf =
    "SELECT DISTINCT native_table FROM lan_entities WHERE native_table IS NOT NULL AND "
    "id IN (SELECT value FROM json_each(?))";

constexpr std::array<std::string_view, 13> kTombstoneKinds = {
    "capture", "project",  "section",     "recurrence", "task",     "record",  "habit",
    "view",    "settings", "desktop_row", "review",     "strategy", "decision"};

using LinkPair = std::pair<std::string, std::string>;  // (target_type, target_id)

// The tables that feed members of other kinds, read once per export.
struct SideRows {
    std::vector<json> project_context;
    std::vector<json> weekly_reviews;
    std::vector<json> habit_schedules;
    std::vector<json> recurrence_rules;
};

// The kinds whose ids the export looks up by natural key in the whole mirror.
bool has_natural_key_id(std::string_view kind) {
    return kind == "settings" || kind == "plan" || kind == "habit_check";
}

struct Export {
    Connection& connection;
    std::map<std::string, Entity> mirror;
    // Wanted entities that the mirror and the kept copies are known to hold, by id: taken as
    // they are instead of read back. None is of a kind with natural-key ids, so the natural
    // lookups over `mirror` find the same entities.
    std::map<std::string, const Entity*> held = {};
    std::string zone = {};
    SideRows side = {};
    std::map<std::string, Entity> result = {};
    // Read once per call: the mirror's keys of the generic table being walked, the columns of
    // each table, and the outbound translation of each reference table once a row needs it.
    NativeKeyIndex table_keys = {};
    std::map<std::string, std::vector<TableColumn>, std::less<>> columns = {};
    std::map<std::string, OutboundReferences, std::less<>> references = {};
    // Each read with one statement the first time a row needs it: task id -> latest execution
    // date and -> label names, record id -> links, resolution id -> (capture id, outputs text).
    std::optional<std::map<std::string, json>> execution_dates = {};
    std::optional<std::map<std::string, json>> tags = {};
    std::optional<std::map<std::string, std::vector<LinkPair>>> links = {};
    std::optional<std::map<std::string, std::pair<std::string, std::optional<std::string>>>>
        resolutions = {};

    // The ids a keyed export gives (as compact JSON array text too); every id without one.
    const std::set<std::string>* wanted = nullptr;
    std::string wanted_list = {};
    // For a keyed export: the generic tables a wanted id is tied to, and whether a wanted id has
    // the form of an id derived from a row's key; a generic table with neither gives none.
    std::set<std::string, std::less<>> tied_tables = {};
    bool wants_derived = false;

    bool wants(const std::string& id) const { return !wanted || wanted->contains(id); }

    const Entity* mirrored(const std::string& id) const {
        if (auto known = held.find(id); known != held.end()) return known->second;
        auto found = mirror.find(id);
        return found == mirror.end() ? nullptr : &found->second;
    }
};

StoreResult<std::int64_t> next_version(const json& row) {
    return version_after(json_i64_field(row, "version"));
}

template <class Pairs>
void copy_members(json& data, const json& row, const Pairs& pairs) {
    copy_json_fields(data, row, std::span<const MemberPair>(pairs.data(), pairs.size()));
}

// Lays the kept copies over the mirror entities, each under the id its payload carries. A whole
// export reads the mirror without the rows that a copy of the same id stands in for; a copy
// whose payload carries another id leaves its row's mirror entity to be read after all.
StoreResult<void> add_local_copies(Connection& connection, std::map<std::string, Entity>& mirror,
                                   const std::string* wanted_list) {
    auto statement =
        TRY(connection.prepare(wanted_list ? kSelectLocalCopiesOf : kSelectLocalCopies));
    if (wanted_list) statement.bind(1, *wanted_list);
    std::set<std::string> unread_rows;
    while (TRY(statement.step())) {
        auto text = TRY(statement.text(0));
        auto entity = payload::decode_text<Entity>(text);
        if (!entity) return fail(StoreError::technical(entity.error()));
        if (!wanted_list) {
            auto row_id = TRY(statement.text(1));
            if (row_id != entity->id) unread_rows.insert(std::move(row_id));
        }
        auto id = entity->id;
        mirror.insert_or_assign(std::move(id), std::move(*entity));
    }
    std::erase_if(unread_rows, [&](const std::string& id) { return mirror.contains(id); });
    if (!unread_rows.empty()) mirror.merge(TRY(load_lan_entities_of(connection, unread_rows)));
    return {};
}

StoreResult<std::string> workspace_zone(Connection& connection) {
    auto statement = TRY(connection.prepare(kSelectZone));
    if (!TRY(statement.step())) return std::string(kDefaultEntityZone);
    return statement.text(0);
}

// The rows of `sql` gathered into `map` by `add` on the first call of an export; later calls
// find the map filled.
// A keyed export reads them with `keyed_sql` (when given), for the wanted ids only.
template <class Map, class Add>
StoreResult<const Map*> read_once(const Export& run, std::optional<Map>& map, const char* sql,
                                  const char* keyed_sql, Add&& add) {
    if (!map) {
        Map rows;
        const bool keyed = run.wanted && keyed_sql;
        auto statement = TRY(run.connection.prepare(keyed ? keyed_sql : sql));
        if (keyed) statement.bind(1, run.wanted_list);
        while (TRY(statement.step())) TRY(add(rows, statement));
        map = std::move(rows);
    }
    return &*map;
}

StoreResult<json> execution_date(Export& run, const std::string& task_id) {
    const auto* dates =
        TRY(read_once(run, run.execution_dates, kSelectExecutionDates, kSelectExecutionDatesOf,
                      [](auto& rows, Statement& statement) -> StoreResult<void> {
                          auto date = TRY(statement.optional_text(1));
                          rows.emplace(TRY(statement.text(0)), date ? json(*date) : json(nullptr));
                          return {};
                      }));
    auto found = dates->find(task_id);
    return found == dates->end() ? json(nullptr) : found->second;
}

StoreResult<json> task_tags(Export& run, const std::string& task_id) {
    const auto* tags =
        TRY(read_once(run, run.tags, kSelectTags, kSelectTagsOf,
                      [](auto& rows, Statement& statement) -> StoreResult<void> {
                          auto names = rows.try_emplace(TRY(statement.text(0)), json::array());
                          names.first->second.push_back(TRY(statement.text(1)));
                          return {};
                      }));
    auto found = tags->find(task_id);
    return found == tags->end() ? json::array() : found->second;
}

StoreResult<std::vector<LinkPair>> record_links(Export& run, const std::string& record_id) {
    const auto* links = TRY(read_once(run, run.links, kSelectLinks, kSelectLinksOf,
                                      [](auto& rows, Statement& statement) -> StoreResult<void> {
                                          auto record = TRY(statement.text(0));
                                          rows[std::move(record)].emplace_back(
                                              TRY(statement.text(1)), TRY(statement.text(2)));
                                          return {};
                                      }));
    auto found = links->find(record_id);
    return found == links->end() ? std::vector<LinkPair>{} : found->second;
}

// The stored outputs text of the resolution `resolution_id` of `capture_id`, null without one.
StoreResult<json> resolution_outputs(Export& run, const std::string& resolution_id,
                                     const std::string& capture_id) {
    const auto* resolutions = TRY(read_once(
        run, run.resolutions, kSelectOutputs, nullptr,
        [](auto& rows, Statement& statement) -> StoreResult<void> {
            auto id = TRY(statement.text(0));
            rows.insert_or_assign(
                std::move(id), std::pair(TRY(statement.text(1)), TRY(statement.optional_text(2))));
            return {};
        }));
    auto found = resolutions->find(resolution_id);
    if (found == resolutions->end() || found->second.first != capture_id || !found->second.second)
        return json(nullptr);
    return json(*found->second.second);
}

StoreResult<void> add_task_members(Export& run, const std::string& id, const json& row,
                                   json& data) {
    copy_members(data, row, kTaskPairs);
    std::int64_t priority = json_i64_field(row, "priority_level");
    data["priority"] = priority == 4 ? 0 : std::clamp<std::int64_t>(priority, 1, 3);
    bool waiting = json_i64_field(row, "waiting") == 1;
    data["waiting"] = waiting;
    const Entity* m = run.mirrored(id);
    if (waiting && m && json_string_field(m->data, "status") == "waiting")
        data["status"] = "waiting";
    for (const auto& [member, column] : kTaskDatePairs) {
        json value = parse_json_text_member(json_member_or_null(row, std::string(column)));
        data[std::string(member)] = time_value_local_date(value, run.zone);
    }
    data["executionDate"] = TRY(execution_date(run, id));
    data["tags"] = TRY(task_tags(run, id));
    return {};
}

StoreResult<void> add_capture_members(Export& run, const std::string& id, const json& row,
                                      json& data) {
    copy_members(data, row, kCapturePairs);
    bool processed = json_string_field(row, "state") == "processed";
    data["status"] = processed ? "clarified" : "inbox";
    std::string resolution_id = json_string_field(row, "resolution_id");
    json stored = TRY(resolution_outputs(run, resolution_id, id));
    json outputs = parse_json_text_member(stored);
    const json& previous = json_member_or_null(data, processed ? "outputs" : "lastOutputs");
    std::vector<json> earlier;
    if (previous.is_array()) earlier.assign(previous.begin(), previous.end());
    json references = json::array();
    if (outputs.is_array()) {
        for (const json& item : outputs)
            references.push_back(build_output_reference(item, earlier));
    }
    if (processed) {
        data["outputs"] = std::move(references);
        data["resolutionId"] = resolution_id;
    } else {
        if (!references.empty()) data["lastOutputs"] = std::move(references);
        data["outputs"] = json::array();
    }
    return {};
}

void add_project_members(Export& run, const std::string& id, const json& row, json& data) {
    copy_members(data, row, kProjectPairs);
    std::string status = json_string_field(row, "status");
    if (json_i64_field(row, "canceled") == 1) {
        data["status"] = "cancelled";
    } else {
        data["status"] = status == "completed" || status == "archived" ? "completed" : "active";
    }
    if (auto context = find_row_by_project_id(run.side.project_context, id))
        copy_members(data, *context, kProjectContextPairs);
}

StoreResult<void> add_record_members(Export& run, const std::string& id, const json& row,
                                     json& data) {
    copy_members(data, row, kRecordPairs);
    const auto links = TRY(record_links(run, id));
    data["links"] = map_link_targets(links);
    for (const MemberPair& first_of :
         std::array<MemberPair, 2>{{{"projectId", "project"}, {"taskId", "task"}}}) {
        std::string_view type = first_of.second;
        auto link = std::find_if(links.begin(), links.end(),
                                 [&](const auto& pair) { return pair.first == type; });
        data[std::string(first_of.first)] =
            link == links.end() ? json(nullptr) : json(link->second);
    }
    if (auto review = find_row_by_record_id(run.side.weekly_reviews, id))
        copy_members(data, *review, kReviewPairs);
    return {};
}

void add_view_members(const json& row, json& data) {
    copy_members(data, row, kViewPairs);
    json query = parse_json_text_member(json_member_or_null(row, "query_json"));
    if (!json_member_or_null(data, "query").is_string())
        data["query"] = json_string_field(query, "text");
    data["nativeQuery"] = std::move(query);
    data["followed"] = json_i64_field(row, "is_followed") == 1;
}

StoreResult<void> add_kind_members(Export& run, std::string_view kind, const std::string& id,
                                   const json& row, json& data) {
    if (kind == "task") return add_task_members(run, id, row, data);
    if (kind == "capture") return add_capture_members(run, id, row, data);
    if (kind == "project") {
        add_project_members(run, id, row, data);
    } else if (kind == "section") {
        copy_members(data, row, kSectionPairs);
    } else if (kind == "recurrence") {
        copy_members(data, row, kRecurrencePairs);
        apply_recurrence_history(data, id, row, run.side.recurrence_rules);
    } else if (is_record_family(kind)) {
        return add_record_members(run, id, row, data);
    } else if (kind == "habit") {
        copy_members(data, row, kHabitPairs);
        apply_habit_history(data, id, run.side.habit_schedules, run.zone);
    } else if (kind == "view") {
        add_view_members(row, data);
    } else if (kind == "settings") {
        copy_members(data, row, kSettingsPairs);
    }
    return {};
}

std::string record_kind(const Entity* mirrored, const json& row) {
    if (mirrored && is_record_family(mirrored->kind)) return mirrored->kind;
    std::string type = json_string_field(row, "record_type");
    if (type == "review" || type == "decision") return type;
    return "record";
}

void remove_bookkeeping(json& object, std::string_view table) {
    object.erase("owner_id");
    object.erase("plan_version");
    if (table != "habit_schedules") object.erase("version");
}

bool is_bookkeeping(std::string_view column, std::string_view table) {
    return column == "owner_id" || column == "plan_version" ||
           (column == "version" && table != "habit_schedules");
}

json previous_data(const Entity* mirrored) {
    if (mirrored && mirrored->data.is_object()) return json_value_clone(mirrored->data);
    return json::object();
}

// The mirrored data without its desktop member, which the row gives anew.
json previous_data_but_desktop(const Entity* mirrored) {
    json data = json::object();
    if (!mirrored || !mirrored->data.is_object()) return data;
    auto& members = data.get_ref<json::object_t&>();
    for (auto member = mirrored->data.begin(); member != mirrored->data.end(); ++member) {
        if (member.key() != "desktop")
            members.emplace_hint(members.end(), member.key(), json_value_clone(member.value()));
    }
    return data;
}

// The desktop member: the mirrored one's members but bookkeeping, each replaced by the row's
// column of its name, and the row's other columns (`row` has its bookkeeping removed).
json desktop_member(const Entity* mirrored, json row, std::string_view table) {
    static const json none;
    const json& earlier = mirrored ? json_member_or_null(mirrored->data, "desktop") : none;
    if (!row.is_object()) row = json::object();
    if (!earlier.is_object()) return row;
    // Both objects hold their members in key order: one walk through both, in that order.
    json desktop = json::object();
    auto& members = desktop.get_ref<json::object_t&>();
    const auto& before = earlier.get_ref<const json::object_t&>();
    auto kept = before.begin();
    auto keep_earlier_until = [&](const std::string* key) {
        for (; kept != before.end() && (!key || kept->first < *key); ++kept) {
            if (!is_bookkeeping(kept->first, table))
                members.emplace_hint(members.end(), kept->first, json_value_clone(kept->second));
        }
        if (key && kept != before.end() && kept->first == *key) ++kept;
    };
    for (auto& [key, value] : row.get_ref<json::object_t&>()) {
        keep_earlier_until(&key);
        members.emplace_hint(members.end(), key, std::move(value));
    }
    keep_earlier_until(nullptr);
    return desktop;
}

// The columns of a catalogue table, read once per export.
StoreResult<const std::vector<TableColumn>*> table_columns(Export& run, std::string_view table) {
    auto found = run.columns.find(table);
    if (found == run.columns.end()) {
        found =
            run.columns.emplace(std::string(table), TRY(read_table_columns(run.connection, table)))
                .first;
    }
    return &found->second;
}

// Every row of a catalogue table, its columns read once per export.
StoreResult<std::vector<json>> read_table_rows(Export& run, std::string_view table) {
    return read_native_rows(run.connection, table, *TRY(table_columns(run, table)));
}

// `label_id` and `plan_id` as the peers know them, as translate_references_outbound answers.
StoreResult<void> translate_references(Export& run, json& row) {
    for (const auto& [column, table] :
         std::array<MemberPair, 2>{{{"label_id", "labels"}, {"plan_id", "daily_plan_items"}}}) {
        const std::string* local_id = optional_string_field(row, column);
        if (!local_id) continue;
        auto known = run.references.find(table);
        if (known == run.references.end()) {
            known = run.references
                        .emplace(std::string(table),
                                 TRY(read_outbound_references(run.connection, table)))
                        .first;
        }
        auto found = known->second.find(*local_id);
        if (found != known->second.end() && found->second)
            row[std::string(column)] = *found->second;
    }
    return {};
}

// A generic row as the peers know it: the mirrored row's key members and the peers' label and
// plan ids. The key members are taken only from a mirrored desktop row of a catalogue table; the
// references are translated for a row never sent too, whose plan item peers may know under the
// id of another device's item tied to it.
StoreResult<json> desktop_row_data(Export& run, std::string_view table, const Entity* mirrored,
                                   json row) {
    if (mirrored) {
        if (mirrored->kind == kDesktopRowKind && desktop_row_table_matches(*mirrored)) {
            const auto& columns =
                *TRY(table_columns(run, json_string_field(mirrored->data, "table")));
            const json& mirrored_row = json_member_or_null(mirrored->data, "row");
            for (const TableColumn& column : columns) {
                if (column.primary_key_position < 1 || column.name == "owner_id") continue;
                if (mirrored_row.is_object() && mirrored_row.contains(column.name))
                    row[column.name] = json_value_clone(mirrored_row[column.name]);
            }
        }
    }
    TRY(translate_references(run, row));
    return json{{"row", std::move(row)}, {"table", table}};
}

StoreResult<void> export_row(Export& run, std::string_view table, std::string_view catalogue_kind,
                             json row, const std::string& id) {
    if (!run.wants(id)) return {};
    const Entity* m = run.mirrored(id);
    Entity entity;
    entity.id = id;
    entity.kind = table == "records" ? record_kind(m, row) : std::string(catalogue_kind);
    entity.version = TRY(next_version(row));
    // The bookkeeping columns removed below are none of these.
    entity.deleted = optional_string_field(row, "deleted_at") != nullptr ||
                     json_integer_view(json_member_or_null(row, "sync_deleted")) == 1;
    const std::string* created = optional_string_field(row, "created_at");
    entity.created_at = created ? *created : kEpochText;
    if (catalogue_kind == kDesktopRowKind) {
        remove_bookkeeping(row, table);
        entity.data = TRY(desktop_row_data(run, table, m, std::move(row)));
    } else {
        // The kind's members read the whole row and never the desktop member, so they are
        // taken first and the row is then moved into the desktop member.
        entity.data = previous_data_but_desktop(m);
        TRY(add_kind_members(run, entity.kind, id, row, entity.data));
        remove_bookkeeping(row, table);
        entity.data["desktop"] = desktop_member(m, std::move(row), table);
    }
    if (table == "captures" && m) {
        entity.created_at = m->created_at;
        entity.data["desktop"]["created_at"] = m->created_at;
    }
    entity.updated_at = kEpochText;
    run.result.insert_or_assign(id, std::move(entity));
    return {};
}

StoreResult<std::vector<std::string>> row_entity_ids(Export& run, std::string_view table,
                                                     std::string_view kind,
                                                     std::span<const TableColumn> columns,
                                                     const json& row) {
    if (kind == kDesktopRowKind) {
        json key = native_key_of_row(columns, row);
        if (const auto* ids = indexed_native_keys(run.table_keys, key)) return *ids;
        return std::vector<std::string>{derive_record_uuid(table, key)};
    }
    if (kind == "settings")
        return std::vector<std::string>{settings_entity_id(run.mirror, columns, row)};
    return std::vector<std::string>{json_string_field(row, "id")};
}

// Whether a keyed export can find a wanted entity among the rows of the generic table `table`:
// its entities are the ones tied to its rows in the mirror, else ids derived from the rows' keys,
// which are name-based (version 5) UUIDs.
bool may_hold_wanted(const Export& run, std::string_view table) {
    return !run.wanted || run.wants_derived || run.tied_tables.contains(table);
}

bool has_derived_form(const std::string& id) { return id.size() == 36 && id[14] == '5'; }

StoreResult<void> find_tied_tables(Export& run) {
    auto statement = TRY(run.connection.prepare(kSelectTiedTablesOf));
    statement.bind(1, run.wanted_list);
    while (TRY(statement.step())) run.tied_tables.insert(TRY(statement.text(0)));
    run.wants_derived = std::any_of(run.wanted->begin(), run.wanted->end(), has_derived_form);
    return {};
}

StoreResult<void> export_catalogue(Export& run) {
    if (run.wanted) TRY(find_tied_tables(run));
    for (const NativeTable& entry : kNativeTables) {
        if (entry.kind == kDesktopRowKind && !may_hold_wanted(run, entry.table)) continue;
        const auto& columns = *TRY(table_columns(run, entry.table));
        // Rows of the kinds that carry their entity id in `id` are found by key.
        const bool by_id = run.wanted && entry.kind != kDesktopRowKind && entry.kind != "settings";
        auto rows =
            TRY(by_id ? read_native_rows_with_ids(run.connection, entry.table, columns,
                                                  run.wanted_list)
                      : read_native_rows(run.connection, entry.table, columns));
        if (entry.kind == kDesktopRowKind && !rows.empty()) {
            std::vector<std::string> key_columns;
            for (const TableColumn& column : columns) {
                if (column.primary_key_position > 0 && column.name != "owner_id")
                    key_columns.push_back(column.name);
            }
            run.table_keys = TRY(index_native_keys(run.connection, entry.table, key_columns));
        }
        for (json& row : rows) {
            auto ids = TRY(row_entity_ids(run, entry.table, entry.kind, columns, row));
            // The last id takes the row itself; the others each take a copy.
            for (std::size_t i = 0; i < ids.size(); ++i) {
                json own = i + 1 < ids.size() ? json_value_clone(row) : std::move(row);
                TRY(export_row(run, entry.table, entry.kind, std::move(own), ids[i]));
            }
        }
    }
    return {};
}

StoreResult<void> export_day_plans(Export& run, const NaturalEntityIds& natural) {
    auto rows = TRY(read_table_rows(run, "day_notes"));
    for (const json& row : rows) {
        Entity entity;
        entity.id = plan_entity_id(natural, row);
        if (!run.wants(entity.id)) continue;
        const Entity* m = run.mirrored(entity.id);
        if (m && !(m->kind == "plan" &&
                   json_string_field(m->data, "date") == json_string_field(row, "date")))
            m = nullptr;
        entity.kind = "plan";
        entity.version = TRY(next_version(row));
        entity.data = previous_data(m);
        entity.data["date"] = json_string_field(row, "date");
        entity.data["outcome"] = json_value_clone(json_member_or_null(row, "outcome"));
        entity.data["note"] = json_value_clone(json_member_or_null(row, "closing"));
        entity.data["taskIds"] = parse_json_text_member(json_member_or_null(row, "focus_ids"));
        entity.deleted = false;
        entity.created_at = m ? m->created_at : kEpochText;
        entity.updated_at = kEpochText;
        auto id = entity.id;
        run.result.insert_or_assign(std::move(id), std::move(entity));
    }
    return {};
}

StoreResult<void> export_habit_checks(Export& run, const NaturalEntityIds& natural) {
    auto rows = TRY(read_table_rows(run, "habit_entries"));
    for (const json& row : rows) {
        Entity entity;
        entity.id = habit_check_entity_id(natural, row);
        if (!run.wants(entity.id)) continue;
        const Entity* m = run.mirrored(entity.id);
        if (m && !(m->kind == "habit_check" &&
                   json_string_field(m->data, "habitId") == json_string_field(row, "habit_id") &&
                   json_string_field(m->data, "date") == json_string_field(row, "local_date")))
            m = nullptr;
        entity.kind = "habit_check";
        entity.version = TRY(next_version(row));
        entity.data = previous_data(m);
        copy_members(entity.data, row, kHabitCheckPairs);
        bool unchecked = json_member_or_null(row, "status").is_null();
        if (unchecked && m) {
            std::string status = json_string_field(m->data, "status");
            if (status == "done" || status == "skipped") entity.data["status"] = status;
            if (m->data.is_object() && m->data.contains("recordedAt"))
                entity.data["recordedAt"] = json_value_clone(m->data["recordedAt"]);
        }
        entity.deleted = unchecked;
        entity.created_at = m ? m->created_at : json_string_field(row, "occurred_at");
        entity.updated_at = kEpochText;
        auto id = entity.id;
        run.result.insert_or_assign(std::move(id), std::move(entity));
    }
    return {};
}

void pass_through(Export& run, const std::string& id, const Entity& mirrored) {
    if (run.result.contains(id) || !run.wants(id)) return;
    Entity entity = clone_entity_record(mirrored);
    if (std::find(kTombstoneKinds.begin(), kTombstoneKinds.end(), entity.kind) !=
        kTombstoneKinds.end())
        entity.deleted = true;
    run.result.emplace(id, std::move(entity));
}

void pass_through_mirror(Export& run) {
    for (const auto& [id, mirrored] : run.mirror) pass_through(run, id, mirrored);
    for (const auto& [id, mirrored] : run.held) pass_through(run, id, *mirrored);
}

StoreResult<SideRows> read_side_rows(Export& run) {
    SideRows side;
    side.project_context = TRY(read_table_rows(run, "project_context"));
    side.weekly_reviews = TRY(read_table_rows(run, "weekly_reviews"));
    side.habit_schedules = TRY(read_table_rows(run, "habit_schedules"));
    side.recurrence_rules = TRY(read_table_rows(run, "recurrence_rules"));
    return side;
}

}  // namespace

json map_link_targets(const std::vector<std::pair<std::string, std::string>>& pairs) {
    json links = json::array();
    for (const auto& [type, target] : pairs)
        links.push_back(json{{"targetId", target}, {"targetType", type}});
    return links;
}

namespace {

StoreResult<std::map<std::string, Entity>> run_export(Export& run,
                                                      const std::string* unread_list = nullptr) {
    TRY(add_local_copies(run.connection, run.mirror, unread_list));
    Connection& connection = run.connection;
    run.zone = TRY(workspace_zone(connection));
    run.side = TRY(read_side_rows(run));
    TRY(export_catalogue(run));
    const NaturalEntityIds natural = index_natural_entities(run.mirror);
    TRY(export_day_plans(run, natural));
    TRY(export_habit_checks(run, natural));
    pass_through_mirror(run);
    return std::move(run.result);
}

}  // namespace

StoreResult<std::map<std::string, Entity>> export_lan_entities(Connection& connection) {
    Export run{.connection = connection,
               .mirror = TRY(load_lan_entities_without_copies(connection))};
    return run_export(run);
}

StoreResult<std::map<std::string, Entity>> export_lan_entities_of(
    Connection& connection, const std::set<std::string>& ids,
    const std::map<std::string, const Entity*>& held) {
    std::map<std::string, const Entity*> known;
    std::set<std::string> unread;
    for (const auto& id : ids) {
        auto found = held.find(id);
        if (found != held.end() && found->second->id == id &&
            !has_natural_key_id(found->second->kind)) {
            known.emplace(id, found->second);
        } else {
            unread.insert(id);
        }
    }
    Export run{.connection = connection,
               .mirror = TRY(load_lan_entities_of(connection, unread, true)),
               .held = std::move(known)};
    run.wanted = &ids;
    run.wanted_list = id_list_text(ids);
    const std::string unread_list = run.held.empty() ? run.wanted_list : id_list_text(unread);
    return run_export(run, &unread_list);
}

StoreResult<std::vector<Entity>> read_lan_entity_snapshot(OpenDatabase& database) {
    auto exported = TRY(in_read_transaction(*database.pool, export_lan_entities));
    std::vector<Entity> entities;
    entities.reserve(exported.size());
    for (auto& [id, entity] : exported) entities.push_back(std::move(entity));
    return entities;
}
