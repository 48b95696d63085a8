#pragma once
// The task rows of the trash, read by column name.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/clock.h"
#include "store/database.h"
#include "store/row_records.h"
#include "store/store_error.h"
#include "store/trash/trash_payloads.h"
#include "time/instant.h"

// Every task of the owner that is not deleted, ordered by id (trash).
struct TrashTaskRow {
    std::string id;
    std::string title;
    std::int64_t version = 0;
    std::optional<std::string> project_id;
    std::optional<std::string> parent_task_id;
    std::optional<std::string> section_id;
};

template <>
struct RecordFields<TrashTaskRow> {
    static constexpr auto fields =
        std::tuple{record_field("id", &TrashTaskRow::id),
                   record_field("title", &TrashTaskRow::title),
                   record_field("version", &TrashTaskRow::version),
                   record_field("project_id", &TrashTaskRow::project_id),
                   record_field("parent_task_id", &TrashTaskRow::parent_task_id),
                   record_field("section_id", &TrashTaskRow::section_id)};
};

// The owner's live tasks ordered by id (byte order of the ids).
StoreResult<std::vector<TrashTaskRow>> read_live_trash_tasks(Connection& connection,
                                                             std::string_view owner_id);

TaskState task_state_of(TrashTaskRow row);

// The rows a deletion concerns: those whose id is chosen and those whose parent is, in list order
// (the chosen tasks and their direct children; grandchildren are not picked).
std::vector<TrashTaskRow> trash_selection(const std::vector<TrashTaskRow>& rows,
                                          const std::set<std::string>& chosen_ids);

// Each trash batch text with `expiresAt` (recoveryStartedAt + recovery_days, UTC, three
// fraction digits and "Z") and `canRestore` (now strictly before the expiry). Fails the whole
// list: the reader's message, "Missing recovery time", or the recovery time's "USER:" texts.
StoreResult<std::vector<nlohmann::json>> trash_batch_with_expiry(std::vector<std::string> texts,
                                                                 std::int64_t recovery_days,
                                                                 Instant now);

// Whether `now` lies strictly before `deadline`: a batch is restorable until its deadline.
bool before_deadline(Instant now, const UtcInstant& deadline);

// `now` in UTC as "%Y-%m-%dT%H:%M:%S.mmmZ", the fraction cut to milliseconds: the form of a
// batch's `recovery_started_at`.
std::string trash_clock_text(Instant now);

// Runs one UPDATE whose only parameter is a row id; how many rows it changed is not looked at.
StoreResult<void> run_id_update(Connection& connection, std::string_view statement,
                                std::string_view id);
