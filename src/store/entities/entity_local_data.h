#pragma once
// Mirror routines of the sync side that read the current export: keeping the local form of
// applied entities, and finding local entities that name an incoming natural record under
// another id. They run on the caller's connection inside its transaction.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/database.h"
#include "store/entities/entity_payloads.h"
#include "store/store_error.h"

// Stores the compact local form the export gives now as the kept local form of each id, in
// ascending order; ids the export does not hold keep their `local_data`. `mirrored` names the
// entities some mirror rows and their kept copies are known to hold, written earlier in the
// caller's transaction; those rows are not read again.
StoreResult<void> set_entity_local_data(Connection& connection, const std::set<std::string>& ids,
                                        const std::map<std::string, const Entity*>& mirrored = {});

// The live local "settings" entity and the live "habit_check" entities of the same habit and date
// that an incoming live entity names under another id, each once, in ascending id order.
StoreResult<std::vector<Entity>> find_natural_duplicates(Connection& connection,
                                                         const std::vector<Entity>& incoming);
StoreResult<std::vector<Entity>> find_natural_duplicates(
    Connection& connection, const std::vector<const Entity*>& incoming);

// The live local entities of an export read once, indexed by their natural record, so that many
// incoming entities are looked up without a scan of the export each.
class NaturalRecords {
  public:
    // Keeps pointers into `exported`, which must outlive the index.
    explicit NaturalRecords(const std::map<std::string, Entity>& exported);
    // The local entities that name the natural record of `incoming` (when it is live) under
    // another id, in ascending id order.
    std::vector<const Entity*> duplicates_of(const Entity& incoming) const;
    // The same for every incoming entity, each local entity once, in ascending id order.
    std::vector<Entity> duplicates_of_all(const std::vector<Entity>& incoming) const;
    std::vector<Entity> duplicates_of_all(const std::vector<const Entity*>& incoming) const;

  private:
    std::vector<const Entity*> settings_;
    std::map<std::pair<std::string, std::string>, std::vector<const Entity*>> checks_;
};
