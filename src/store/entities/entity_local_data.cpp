#include "store/entities/entity_local_data.h"

#include <algorithm>
#include <map>

#include "store/entities/entity_export.h"
#include "store/entities/entity_mirror.h"
#include "store/entities/entity_rows.h"
#include "store/entities/entity_side_writes.h"
#include "store/json_values.h"

namespace {

// A generic row tied to an entity at the version it arrived with, while that local row's own
// columns win over the service's (see apply_mapped_local_row).
constexpr const char* kLocalRowsStandingIn =
    "SELECT id FROM lan_entities WHERE id IN (SELECT value FROM json_each(?)) AND "
    "json_extract(native_key,'$._initial_version')=version";

constexpr const char* kStoreLocalData = "UPDATE lan_entities SET local_data=? WHERE id=?";

// An execution record's row as an entity carries it.
bool is_completion(const Entity& entity) {
    return entity.kind == "desktop_row" &&
           json_string_field(entity.data, "table") == "execution_records";
}

// Whether the execution record an entity carries is revoked there.
bool is_revoked_completion(const Entity& entity) {
    if (!is_completion(entity)) return false;
    return !json_member_or_null(json_member_or_null(entity.data, "row"), "revoked_at").is_null();
}

// A plan item's row as an entity carries it.
bool is_plan_item(const Entity& entity) {
    return entity.kind == "desktop_row" &&
           json_string_field(entity.data, "table") == "daily_plan_items";
}

// Whether the plan item an entity carries is removed there.
bool is_removed_plan_item(const Entity& entity) {
    if (!is_plan_item(entity)) return false;
    const nlohmann::json& removed = json_member_or_null(json_member_or_null(entity.data, "row"), "removed");
    return removed.is_number_integer() && removed.get<std::int64_t>() != 0;
}

// A task's plan date stays as it is when the task already has an item that day, and its active
// completion is the record in force here, whatever the applied version names: the kept form takes
// the applied values of both, so that different local ones are sent.
void keep_applied_task_members(Entity& kept, const Entity& applied) {
    if (const auto* date = present_member(applied.data, "executionDate"))
        kept.data["executionDate"] = json_value_clone(*date);
    const auto* desktop = present_member(applied.data, "desktop");
    const auto* completion =
        desktop && desktop->is_object() ? present_member(*desktop, "active_completion_id") : nullptr;
    auto kept_desktop = kept.data.find("desktop");
    if (completion && kept_desktop != kept.data.end() && kept_desktop->is_object())
        (*kept_desktop)["active_completion_id"] = json_value_clone(*completion);
}

bool has_natural_identity(const Entity& entity) {
    return !entity.deleted && (entity.kind == "habit_check" || entity.kind == "settings");
}

// A habit check's natural record: its habit and its date, as compact texts (a missing member
// reads as null).
std::pair<std::string, std::string> check_key(const Entity& check) {
    return {compact_json(json_member_or_null(check.data, "habitId")),
            compact_json(json_member_or_null(check.data, "date"))};
}

}  // namespace

namespace {

// The ids' kept forms from one keyed export of them.
StoreResult<void> set_local_data_of(Connection& connection, const std::set<std::string>& ids,
                                    const std::map<std::string, const Entity*>& mirrored) {
    if (ids.empty()) return {};
    auto exported = TRY(export_lan_entities_of(connection, ids, mirrored));
    std::set<std::string> exported_ids;
    for (const auto& id : ids) {
        if (exported.contains(id)) exported_ids.insert(id);
    }
    std::set<std::string> standing_in;
    {
        auto statement = TRY(connection.prepare(kLocalRowsStandingIn));
        statement.bind(1, id_list_text(exported_ids));
        while (TRY(statement.step())) standing_in.insert(TRY(statement.text(0)));
    }
    // The version just applied, where the native tables could not take all of it.
    std::set<std::string> partly_applied;
    for (const auto& id : exported_ids) {
        auto found = exported.find(id);
        if (standing_in.contains(id) || found->second.kind == "task" ||
            is_completion(found->second) || is_plan_item(found->second))
            partly_applied.insert(id);
    }
    std::set<std::string> unknown;
    for (const auto& id : partly_applied) {
        if (!mirrored.contains(id)) unknown.insert(id);
    }
    const auto loaded = TRY(load_lan_entities_of(connection, unknown, false));
    auto update = TRY(connection.prepare(kStoreLocalData));
    auto applied_version = [&](const std::string& id) -> const Entity* {
        if (!partly_applied.contains(id)) return nullptr;
        if (auto known = mirrored.find(id); known != mirrored.end()) return known->second;
        auto found = loaded.find(id);
        return found == loaded.end() ? nullptr : &found->second;
    };
    for (const auto& id : ids) {
        auto found = exported.find(id);
        if (found == exported.end()) continue;
        Entity kept = std::move(found->second);
        if (const Entity* version = applied_version(id)) {
            if (is_completion(kept) &&
                is_revoked_completion(kept) != is_revoked_completion(*version)) {
                // Applying revoked a completion the service holds in force (a task no longer
                // completed, or another device's completion of the task standing first), or
                // brought back one it holds revoked (a completed task naming it): keep that
                // version, so that the local state is sent.
                kept = *version;
            } else if (is_plan_item(kept) &&
                       is_removed_plan_item(kept) != is_removed_plan_item(*version)) {
                // Applying removed an item the service holds live (its task arrived without a
                // plan date), or brought back one it holds removed (its task arrived planned for
                // that day): keep that version, so that the local state is sent.
                kept = *version;
            } else if (standing_in.contains(id)) {
                // The local row kept its own columns over the version it was tied at: keep that
                // version, so that the preparation sends the local columns.
                kept = *version;
            } else if (kept.kind == "task") {
                keep_applied_task_members(kept, *version);
            }
        }
        update.reset();
        TRY(update.bind_all(entity_record_text(kept), id).run());
    }
    return {};
}

}  // namespace

StoreResult<void> set_entity_local_data(Connection& connection, const std::set<std::string>& ids,
                                        const std::map<std::string, const Entity*>& mirrored) {
    // A keyed export gives each id the same form whatever else it exports, so the ids are taken
    // a thousand at a time: the export of a whole snapshot is never held at once.
    constexpr std::size_t kIdsAtOnce = 1000;
    std::set<std::string> some;
    for (const auto& id : ids) {
        some.insert(id);
        if (some.size() < kIdsAtOnce) continue;
        TRY(set_local_data_of(connection, some, mirrored));
        some.clear();
    }
    return set_local_data_of(connection, some, mirrored);
}

StoreResult<std::vector<Entity>> find_natural_duplicates(Connection& connection,
                                                         const std::vector<Entity>& incoming) {
    return find_natural_duplicates(connection, entity_pointers(incoming));
}

StoreResult<std::vector<Entity>> find_natural_duplicates(
    Connection& connection, const std::vector<const Entity*>& incoming) {
    // Without an incoming entity that has a natural identity the answer is empty: skip the
    // export, which the callers would otherwise run on every page.
    if (std::none_of(incoming.begin(), incoming.end(),
                     [](const Entity* entity) { return has_natural_identity(*entity); }))
        return {};
    auto exported = TRY(export_lan_entities(connection));
    return NaturalRecords(exported).duplicates_of_all(incoming);
}

NaturalRecords::NaturalRecords(const std::map<std::string, Entity>& exported) {
    for (const auto& [id, local] : exported) {
        if (!has_natural_identity(local)) continue;
        if (local.kind == "settings") {
            settings_.push_back(&local);
        } else {
            checks_[check_key(local)].push_back(&local);
        }
    }
}

std::vector<const Entity*> NaturalRecords::duplicates_of(const Entity& incoming) const {
    std::vector<const Entity*> found;
    if (!has_natural_identity(incoming)) return found;
    const std::vector<const Entity*>* candidates = &settings_;
    if (incoming.kind == "habit_check") {
        auto same = checks_.find(check_key(incoming));
        if (same == checks_.end()) return found;
        candidates = &same->second;
    }
    for (const Entity* local : *candidates) {
        if (local->id != incoming.id) found.push_back(local);
    }
    return found;
}

std::vector<Entity> NaturalRecords::duplicates_of_all(const std::vector<Entity>& incoming) const {
    return duplicates_of_all(entity_pointers(incoming));
}

std::vector<Entity> NaturalRecords::duplicates_of_all(
    const std::vector<const Entity*>& incoming) const {
    std::map<std::string, const Entity*> duplicates;
    for (const Entity* entity : incoming) {
        for (const Entity* local : duplicates_of(*entity)) duplicates.emplace(local->id, local);
    }
    std::vector<Entity> result;
    result.reserve(duplicates.size());
    for (const auto& [id, local] : duplicates) result.push_back(*local);
    return result;
}
