#pragma once
// The "project" action of `productivity_command`: resumes, pauses, finishes (completed or
// cancelled), archives, unarchives and focuses a project. Finishing one with unfinished tasks
// cancels them, but only with the user's consent.
#include "store/productivity/productivity_payloads.h"
#include "store/productivity/task_status.h"
#include "store/store_error.h"

StoreResult<void> save_project_lifecycle(const StatusScope& scope,
                                         const ProductivityProject& action);
