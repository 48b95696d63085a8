#pragma once
// The side writes of captures and tasks (clarification outputs or their undoing, labels, the
// planned date, completion), run by apply_lan_entity between the recurrence rules and the
// project context.
#include <string_view>

#include "store/database.h"
#include "store/entities/entity_payloads.h"
#include "store/store_error.h"

// Writes nothing yet for any kind and succeeds.
StoreResult<void> apply_capture_and_task_writes(Connection& connection, std::string_view owner_id,
                                                const Entity& entity);
