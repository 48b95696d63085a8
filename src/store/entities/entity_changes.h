#pragma once
// Outgoing changes built from entities, and the list of blocked outgoing operations with the
// local and service copies of the entities they concern.
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/entities/entity_payloads.h"
#include "store/open_database.h"
#include "store/store_error.h"

// Each entity as its value tree, so that every object lists its members in byte order.
payload::Json entity_values(const std::vector<Entity>& entities);

// The change that replaces `base` (when given) with `entity`: the base supplies `createdAt`,
// `baseData` and, when above 0, `expectedVersion`. Both are taken by value, so that a caller
// done with them can move their data in.
Change change_from_entity(Entity entity, std::optional<Entity> base);

// One record per blocked row of `lan_entity_pending`, in row order:
// {local, message, operationId, remote, token}. `local` holds the exported entities of the ids
// the operation and the service copies concern, in ascending id order; `remote` the service
// copies as stored; `token` the compact text of {local, remote}, byte-stable for equal content.
// One unreadable row fails the whole list with the reader's text.
StoreResult<payload::Json> list_blocked_entity_operations(Connection& connection);

// The compact text of the same list, read in a transaction of its own that is always rolled
// back. While nothing was committed to the database since the last list it built, it answers that
// text again.
StoreResult<std::string> read_entity_conflicts(OpenDatabase& database);
