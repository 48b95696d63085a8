#pragma once
// Combining two edited versions of an entity against their common base, and the capture
// adjustments used when a recovery snapshot is compared with the local rows. All pure: they read
// their arguments and return new values.
#include <string>
#include <string_view>

#include "payload/json_value.h"
#include "store/store_error.h"

inline constexpr const char* kMergeConflict = "同一属性在两端被修改";

// Three-way merge of base, local and remote. Members changed on one side only take that side's
// value; a member changed differently on both sides fails with kMergeConflict in strict mode and
// keeps the local value in lenient mode. Arrays are one value; a member-wise merge needs an
// object on all three sides. A weekly review carrying its six structured members as texts gets
// its `body` rebuilt from the merged members; that rebuild's failure is returned in both modes.
StoreResult<payload::Json> merge_entity_fields(const payload::Json& base,
                                               const payload::Json& local,
                                               const payload::Json& remote, bool strict);

// Conflict-free rebase: the remote side wins wherever it differs from the base, the local value
// stays where the remote equals the base. Members only the base holds are left out; members the
// remote removed come out as null.
payload::Json merge_json_objects(const payload::Json& base, const payload::Json& local,
                                 const payload::Json& remote);

// A capture's data as it is compared: without `desktop`, with `status` and `state` filled in
// from each other, `outputs` [] when missing, and an empty `resolutionId`/`lastOutputs` dropped.
// A value that is not an object is returned as it is.
payload::Json capture_entity_fields(const payload::Json& data);

// A copy of a local form {kind, data, deleted}; for a capture whose `data.desktop` is an object,
// that object's `created_at` is set to `created_at`.
payload::Json set_capture_desktop_created_at(const payload::Json& record,
                                             std::string_view created_at);

// A merged local form {kind, data, deleted} of a capture whose service copy `service_data`
// carries `state` without `status`: a `status` the form holds came from the local side, derived
// there from the local state, and is derived again from the merged `state`, which holds the
// service's change. The conversion and the clarification read `status` before `state`, so a
// stale one would undo what the service's state says. Any other form is copied unchanged.
payload::Json capture_status_following_state(const payload::Json& merged_form,
                                             const payload::Json& service_data);
