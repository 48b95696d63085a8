#pragma once
// The two reads of the recurring-task screens: every live template with its rule history, its
// occurrences, how far it may be expanded now and how many dates are still due up to there; and
// what an edit of a template's rule would do to each of its occurrences, without writing.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/recurrence/recurrence_payloads.h"
#include "store/store_error.h"

struct OpenDatabase;

// One occurrence task as the screens list it.
struct RecurrenceFutureTask {
    std::string id;
    std::int64_t version = 0;
    std::string occurrence_key;
    std::string title;
    bool exception = false;
    std::string status;
    static const payload::RecordDesc& record_desc();
};

struct RecurrenceSnapshotEntry {
    // recurrence_template_json and recurrence_rule_json, each with its effective interval.
    payload::Json template_object;
    std::vector<payload::Json> rules;
    std::vector<RecurrenceFutureTask> future_tasks;
    std::string through;  // today in the template's zone plus 30 days
    std::int64_t remaining = 0;
    static const payload::RecordDesc& record_desc();
};

struct RecurrenceSnapshot {
    std::vector<RecurrenceSnapshotEntry> templates;
    static const payload::RecordDesc& record_desc();
};

// The effect of an edit on one occurrence: "update", "cancel", "preserveOverride" or
// "preserveHistory", with the status it would take (none for the two kept ones).
struct RecurrenceEditEffect {
    std::string id;
    std::string occurrence_key;
    std::string title;
    std::string effect;
    std::optional<std::string> next_status;
    static const payload::RecordDesc& record_desc();
};

struct RecurrenceEditPreview {
    std::vector<RecurrenceEditEffect> effects;
    static const payload::RecordDesc& record_desc();
};

// Templates of the owner that are not deleted and whose project (if any) is not deleted,
// stopped ones included, by start date then id, at the instant `now`. A template whose zone is
// not a zone name fails the whole read ("Invalid time zone"); database texts pass on.
StoreResult<RecurrenceSnapshot> read_recurrence_snapshot(OpenDatabase& database,
                                                         std::chrono::sys_seconds now);

// What the edit would do, today being the date of `now` in the edit's zone. Any other action
// fails with "USER:只能预览规则修改" before any read; then the checks of an edit (a missing or
// deleted template, the versions seen) fail as the edit itself would.
StoreResult<RecurrenceEditPreview> preview_recurrence_edit(OpenDatabase& database,
                                                           const RecurrenceAction& action,
                                                           std::chrono::sys_seconds now);
