#pragma once
// A personal task's status: the single-task step shared with the project lifecycle, the
// "status" action that also moves the related tasks once confirmed, and the "undoStatus" action
// that puts a task back as its status action found it.
#include <string_view>

#include "payload/json_value.h"
#include "store/productivity/productivity_payloads.h"
#include "store/store_error.h"

class Connection;

// The operation's context shared by every step: all of them run on the operation's connection
// inside its transaction.
struct StatusScope {
    Connection& connection;
    std::string_view owner_id;
    std::string_view occurred_at;
};

// Moves one live task to `status` (one of the six action values, "waiting" stored as 'todo'
// with `waiting` 1). A leaf goes through the completion step; a task with live subtasks has its
// status set directly. Every applied change raises the version by at least 1; completing a
// completed task writes nothing.
StoreResult<void> apply_task_status(const StatusScope& scope, std::string_view task_id,
                                    std::string_view status);

// The "status" action. Answers the undo record for the journal row:
// {"afterVersion":..., "before":{"completedAt","completionId","status","statusReason","waiting"}}.
StoreResult<payload::Json> change_task_status(const StatusScope& scope,
                                              const ProductivityStatus& action);

// The "undoStatus" action.
StoreResult<void> undo_task_status(const StatusScope& scope, const ProductivityUndoStatus& action);
