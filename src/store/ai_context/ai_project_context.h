#pragma once
// The planning context of one project as the AI planning service is given it, and the two reads
// that an applied plan's recovery basis is checked against.
#include <optional>
#include <string_view>
#include <vector>

#include "payload/json_value.h"
#include "store/ai_context/ai_context_rows.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/projects/project_rows.h"
#include "store/store_error.h"

// The context row of the owner's project `project_id` when the project is not deleted (in any
// status); none when it has no row.
StoreResult<std::optional<ProjectContextRow>> read_recovery_context(Connection& connection,
                                                                    std::string_view owner_id,
                                                                    std::string_view project_id);

// The owner's live records linked to the project or to any of its tasks (trashed ones count) and
// to nothing else: newest `updated_at` first, then ascending id, at most 5.
StoreResult<std::vector<ProjectRecordRow>> read_scoped_records(Connection& connection,
                                                               std::string_view owner_id,
                                                               std::string_view project_id);

// The snapshot of one active project (keys in byte order at every level), read in one read
// transaction that writes nothing, "now" from the core's clock. Failures: "AI_STALE_PROJECT"
// (no identifier text, or no live active project under that id exactly as given),
// "AI_PROJECT_TOO_LARGE" (more than 100 live tasks), "项目时区无效，请先检查设置。" (a stored
// zone that is no zone name), or the database's text.
StoreResult<payload::Json> read_ai_project_context(OpenDatabase& database,
                                                   std::string_view project_id);
