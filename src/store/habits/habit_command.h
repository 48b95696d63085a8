#pragma once
// The store operation of `habit_command`: create a habit, record / change / take back one
// day's check-in, or schedule the next version of a habit's rule. Each runs in one transaction
// with its `habit_events` rows and its "habit" outbox row, exactly once per operation id.
#include "store/habits/habit_payloads.h"
#include "store/store_error.h"

struct OpenDatabase;

// Fails with a "USER:" sentence, "STATE_CONFLICT", a date reader's or stamp text, "Operation
// reused with different content" or a database text; nothing is written then.
StoreResult<void> run_habit_command(OpenDatabase& database, const HabitCommand& command);
