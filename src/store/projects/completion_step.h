#pragma once
// The one place where a task's status changes together with its completion record. It runs on
// the caller's connection inside the caller's transaction, compares no version and writes no
// event and no outbox row: each caller has checked the version and the allowed transition.
#include <optional>
#include <string_view>

#include "store/store_error.h"

class Connection;

struct CompletionStep {
    std::string_view owner_id;
    std::string_view task_id;
    // The plan item to complete against; none: the task's newest open item.
    std::optional<std::string_view> plan_id;
    std::string_view status;        // the new status
    std::string_view reason;        // kept only for "blocked" and "cancelled"
    std::string_view operation_id;  // the id of a new completion record
    std::string_view execution_date;
    std::string_view time_zone;
    std::string_view occurred_at;
    // True: a task with subtasks has its status changed directly; false: it is refused.
    bool allow_summary = false;
};

// Failures: "SUMMARY_TASK"; "USER:前置任务尚未完成，请先完成前置任务"; "STATE_CONFLICT" for a
// completion while one is active; a trigger refusal that carries a sentence as "USER:" + that
// sentence (`trigger_message_rule`); otherwise the database's text.
StoreResult<void> complete_task_step(Connection& connection, const CompletionStep& step);
