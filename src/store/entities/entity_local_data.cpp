#include "store/entities/entity_local_data.h"

#include <algorithm>
#include <map>

#include "store/entities/entity_export.h"
#include "store/entities/entity_mirror.h"
#include "store/json_values.h"

namespace {

bool has_natural_identity(const Entity& entity) {
    return !entity.deleted && (entity.kind == "habit_check" || entity.kind == "settings");
}

// Any two settings entities name the one settings record; two habit checks name the same record
// when habit and date agree (a missing member reads as null).
bool names_same_record(const Entity& local, const Entity& incoming) {
    if (local.deleted || local.id == incoming.id || local.kind != incoming.kind) return false;
    if (incoming.kind == "settings") return true;
    for (const char* member : {"habitId", "date"}) {
        if (!payload::json_value_eq(json_member_or_null(local.data, member),
                                    json_member_or_null(incoming.data, member)))
            return false;
    }
    return true;
}

}  // namespace

StoreResult<void> set_entity_local_data(Connection& connection, const std::set<std::string>& ids) {
    if (ids.empty()) return {};
    auto exported = TRY(export_lan_entities_of(connection, ids));
    for (const auto& id : ids) {
        auto found = exported.find(id);
        if (found == exported.end()) continue;
        TRY(run_statement(connection, "UPDATE lan_entities SET local_data=? WHERE id=?",
                          compact_json(entity_record_json(found->second)), id));
    }
    return {};
}

StoreResult<std::vector<Entity>> find_natural_duplicates(Connection& connection,
                                                         const std::vector<Entity>& incoming) {
    // Without an incoming entity that has a natural identity the answer is empty: skip the
    // export, which the callers would otherwise run on every page.
    if (std::none_of(incoming.begin(), incoming.end(), has_natural_identity)) return {};
    auto exported = TRY(export_lan_entities(connection));
    std::map<std::string, const Entity*> duplicates;
    for (const auto& entity : incoming) {
        if (!has_natural_identity(entity)) continue;
        for (const auto& [id, local] : exported) {
            if (names_same_record(local, entity)) duplicates.insert_or_assign(id, &local);
        }
    }
    std::vector<Entity> result;
    result.reserve(duplicates.size());
    for (const auto& [id, local] : duplicates) result.push_back(*local);
    return result;
}
