#pragma once
// Mirror routines of the sync side that read the current export: keeping the local form of
// applied entities, and finding local entities that name an incoming natural record under
// another id. They run on the caller's connection inside its transaction.
#include <set>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/entities/entity_payloads.h"
#include "store/store_error.h"

// Stores the compact local form the export gives now as the kept local form of each id, in
// ascending order; ids the export does not hold keep their `local_data`.
StoreResult<void> set_entity_local_data(Connection& connection, const std::set<std::string>& ids);

// The live local "settings" entity and the live "habit_check" entities of the same habit and date
// that an incoming live entity names under another id, each once, in ascending id order.
StoreResult<std::vector<Entity>> find_natural_duplicates(Connection& connection,
                                                         const std::vector<Entity>& incoming);
