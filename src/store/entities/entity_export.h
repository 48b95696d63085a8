#pragma once
// The workspace as entities: every local entity as the desktop has it now, built from the
// catalogue tables on top of what the mirror and the kept local copies hold, plus the day plans,
// the habit checks and the mirrored entities no row produces. Reads only; runs on the caller's
// connection (inside its transaction for a consistent picture).
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/database.h"
#include "store/entities/entity_payloads.h"
#include "store/open_database.h"
#include "store/store_error.h"

inline constexpr const char* kEpochText = "1970-01-01T00:00:00Z";

// Every local entity by id, in ascending byte order of the id.
StoreResult<std::map<std::string, Entity>> export_lan_entities(Connection& connection);

// The entities of `ids` exactly as export_lan_entities gives them (ids it gives none for are left
// out). The tables whose rows carry the entity id are read by key, the mirror by key and for the
// kinds whose ids follow from a natural key; the generic tables are still read whole. `held`
// names entities whose mirror row and kept copy hold exactly that entity, written earlier in the
// caller's transaction: those rows are not read back.
StoreResult<std::map<std::string, Entity>> export_lan_entities_of(
    Connection& connection, const std::set<std::string>& ids,
    const std::map<std::string, const Entity*>& held = {});

// Every local entity in ascending id order, exported in a transaction of its own that is always
// rolled back.
StoreResult<std::vector<Entity>> read_lan_entity_snapshot(OpenDatabase& database);

// Each (target_type, target_id) pair as {"targetId", "targetType"}, in order.
nlohmann::json map_link_targets(const std::vector<std::pair<std::string, std::string>>& pairs);
