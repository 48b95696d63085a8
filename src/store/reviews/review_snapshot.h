#pragma once
// The read of `review_snapshot`: the workspace's today and zone, the stale-days setting, every
// live project, the checks of the active projects that need attention and every weekly review.
// The checks are computed on each read from the progress evidence; nothing about them is stored.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "payload/record.h"
#include "store/store_error.h"

struct OpenDatabase;

struct ReviewSettingsView {
    std::int64_t stale_days = 7;
    std::optional<std::int64_t> version;  // none without a settings row
    static const payload::RecordDesc& record_desc();
};

struct ReviewProject {
    std::string id;
    std::string name;
    std::string status;
    bool archived = false;
    static const payload::RecordDesc& record_desc();
};

struct ProjectCheck {
    std::string id;
    std::string name;
    std::vector<std::string> reasons;
    std::optional<std::string> last_progress_at;
    std::int64_t days_without_recorded_progress = 0;
    std::int64_t overdue_count = 0;
    static const payload::RecordDesc& record_desc();
};

struct ReviewSnapshot {
    std::string today;
    std::string time_zone;
    ReviewSettingsView settings;
    std::vector<ReviewProject> projects;
    std::vector<ProjectCheck> checks;
    // Each weekly review as the database builds it (id, version, period, the four texts,
    // updatedAt, projectIds).
    std::vector<nlohmann::json> reviews;
    static const payload::RecordDesc& record_desc();
};

// Every live project of the owner (?1) by name, then id: id, name, status, archived_at,
// created_at, the context's review_date and next_action_task_id, and last_progress: the latest
// of its linked live progress records' updated_at, the occurred_at of its project-context edits
// in `content_events` and its completed tasks' completed_at, each normalised to
// "%Y-%m-%dT%H:%M:%fZ" so the texts compare in time order (an unreadable value drops out). The
// journal and the progress links are each read once, grouped by project.
extern const std::string_view kReviewProjectQuery;

// `now` is RFC 3339 text ("Invalid timestamp" otherwise). Fails with "Invalid timezone" for a
// stored zone that is not exactly a zone name of the time-zone database, a JSON reader's or
// instant reader's text for an unreadable deadline, base instant or review, or a database text.
StoreResult<ReviewSnapshot> read_review_snapshot(OpenDatabase& database, std::string_view now);
