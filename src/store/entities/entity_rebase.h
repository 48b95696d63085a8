#pragma once
// Bringing the service's version of entities into the workspace without losing what this device
// has not sent yet: the service's entity rebased on the kept local form, the unsent native edits
// put back on top of it, both applied in turn, and the steps that record the outcome (a history
// row, a blocked operation holding a conflict for the user). Everything runs on the caller's
// connection inside its transaction and never begins, commits or rolls back.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "payload/json_value.h"
#include "store/database.h"
#include "store/entities/entity_batch.h"
#include "store/entities/entity_payloads.h"
#include "store/store_error.h"

// The three local forms {kind, data, deleted} one service entity is merged through, and the
// service's entity rebased on them.
struct RebasedEntity {
    // The kept local form of the id; else the mirror entity's local form; else null.
    payload::Json kept_form;
    // merge_json_objects(mirror form, kept form, service form): the service's changes on top of
    // what the kept form holds; a capture's status follows the service's state
    // (capture_status_following_state).
    payload::Json merged_form;
    // The service's entity with the merged form's data and deletion.
    Entity base;
};

RebasedEntity rebase_entity(const Entity& service, const std::map<std::string, Entity>& mirror,
                            const std::map<std::string, payload::Json>& kept);

// Whether the id has neither a kept nor a mirror form, so that the rebased entity is the
// service's entity as it is and the merged form the service's form.
bool rebases_to_service(const Entity& service, const std::map<std::string, Entity>& mirror,
                        const std::map<std::string, payload::Json>& kept);

// A copy of `entity` whose `data` is the form's member `data` (null when missing) and whose
// `deleted` is the form's member `deleted` when that is a boolean, else `deleted_otherwise`.
Entity entity_with_form(const Entity& entity, const payload::Json& form, bool deleted_otherwise);

// The rebased entity with the unsent edits of its native form back on top: the strict merge of
// the kept form, the native form and the merged form; none when both sides changed one member.
std::optional<Entity> keep_native_edits(const RebasedEntity& rebased, const Entity& native);

// Applies the service's state (`base`), keeps it as the local forms of those ids, applies the
// unsent edits (`kept_edits`) on top and stores `service` in the mirror, in that order. Both
// batch applications run even for an empty list. A failure of the later steps names no entity.
// A kept edit may be an entity of `base` itself, where no edit is kept on top of it.
BatchResult apply_rebased_entities(Connection& connection, std::string_view owner_id,
                                   const std::vector<const Entity*>& base,
                                   const std::vector<const Entity*>& kept_edits,
                                   const std::vector<const Entity*>& service);

// The checks of both batch applications, for rebased entities applied in parts.
struct DeferredRebaseChecks {
    DeferredBatchChecks base;
    DeferredBatchChecks kept_edits;
};
// The same for one part of a larger set: the checks of what the part wrote are left to
// `deferred`. With `texts`, the mirror rows and kept copies of the entities they hold take their
// data texts from them.
BatchResult apply_rebased_entities(Connection& connection, std::string_view owner_id,
                                   const std::vector<const Entity*>& base,
                                   const std::vector<const Entity*>& kept_edits,
                                   const std::vector<const Entity*>& service,
                                   DeferredRebaseChecks* deferred,
                                   const EntityDataTexts* texts = nullptr);
BatchResult apply_rebased_entities(Connection& connection, std::string_view owner_id,
                                   const std::vector<Entity>& base,
                                   const std::vector<const Entity*>& kept_edits,
                                   const std::vector<const Entity*>& service);

// Writes the history row `id` with the compact text of `record`, unless that id has one already.
StoreResult<void> record_entity_history(Connection& connection, const std::string& id,
                                        const std::string& occurred_at,
                                        const payload::Json& record);
// The same with the record's compact text already written.
StoreResult<void> record_entity_history_text(Connection& connection, const std::string& id,
                                             const std::string& occurred_at,
                                             const std::string& record_text);

// Marks the pending operation `operation_id` blocked, with the service copies `remote` (NULL when
// none) and `message`. An id no row holds changes nothing.
StoreResult<void> block_pending_operation(Connection& connection, std::string_view operation_id,
                                          const std::optional<std::string>& remote,
                                          std::string_view message);

// Inserts one blocked operation of `device_id` under a fresh version-4 id, holding `changes`,
// the service copies `remote` and `message`.
StoreResult<void> insert_blocked_operation(Connection& connection, std::string_view device_id,
                                           std::vector<Change> changes,
                                           const std::vector<Entity>& remote,
                                           std::string_view message);
