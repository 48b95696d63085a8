#include "store/reviews/review_snapshot.h"

#include <charconv>
#include <chrono>
#include <map>
#include <utility>

#include "store/database.h"
#include "store/open_database.h"
#include "time/calendar_date.h"
#include "time/instant.h"
#include "time/time_zones.h"

using payload::field;

const payload::RecordDesc& ReviewSettingsView::record_desc() {
    using R = ReviewSettingsView;
    static const payload::FieldDesc fields[] = {field<&R::stale_days>("staleDays"),
                                                field<&R::version>("version")};
    static const auto desc = payload::closed_record("ReviewSettingsView", fields);
    return desc;
}

const payload::RecordDesc& ReviewProject::record_desc() {
    using R = ReviewProject;
    static const payload::FieldDesc fields[] = {field<&R::id>("id"), field<&R::name>("name"),
                                                field<&R::status>("status"),
                                                field<&R::archived>("archived")};
    static const auto desc = payload::closed_record("ReviewProject", fields);
    return desc;
}

const payload::RecordDesc& ProjectCheck::record_desc() {
    using R = ProjectCheck;
    static const payload::FieldDesc fields[] = {
        field<&R::id>("id"),
        field<&R::name>("name"),
        field<&R::reasons>("reasons"),
        field<&R::last_progress_at>("lastProgressAt"),
        field<&R::days_without_recorded_progress>("daysWithoutRecordedProgress"),
        field<&R::overdue_count>("overdueCount"),
    };
    static const auto desc = payload::closed_record("ProjectCheck", fields);
    return desc;
}

const payload::RecordDesc& ReviewSnapshot::record_desc() {
    using R = ReviewSnapshot;
    static const payload::FieldDesc fields[] = {
        field<&R::today>("today"),       field<&R::time_zone>("timeZone"),
        field<&R::settings>("settings"), field<&R::projects>("projects"),
        field<&R::checks>("checks"),     field<&R::reviews>("reviews"),
    };
    static const auto desc = payload::closed_record("ReviewSnapshot", fields);
    return desc;
}

const std::string_view kReviewProjectQuery =
    "WITH edits AS MATERIALIZED (SELECT entity_id AS id,max(strftime('%Y-%m-%dT%H:%M:%fZ',"
    "occurred_at)) AS at FROM content_events WHERE owner_id=?1 AND "
    "json_extract(payload,'$.action.type')='context' GROUP BY entity_id),"
    "progress AS MATERIALIZED (SELECT l.target_id AS id,max(strftime('%Y-%m-%dT%H:%M:%fZ',"
    "r.updated_at)) AS at FROM records r JOIN record_links l ON l.record_id=r.id AND "
    "l.target_type='project' WHERE r.owner_id=?1 AND r.record_type='progress' AND "
    "r.deleted_at IS NULL GROUP BY l.target_id) "
    "SELECT p.id,p.name,p.status,p.archived_at,p.created_at,c.review_date,"
    "c.next_action_task_id,(SELECT max(at) FROM (SELECT e.at AS at UNION ALL SELECT g.at "
    "UNION ALL SELECT max(strftime('%Y-%m-%dT%H:%M:%fZ',t.completed_at)) FROM tasks t WHERE "
    "t.owner_id=?1 AND t.project_id=p.id AND t.status='completed' AND t.deleted_at IS NULL)) "
    "AS last_progress FROM projects p LEFT JOIN project_context c ON c.project_id=p.id "
    "LEFT JOIN edits e ON e.id=p.id LEFT JOIN progress g ON g.id=p.id "
    "WHERE p.owner_id=?1 AND p.deleted_at IS NULL ORDER BY p.name,p.id";

namespace {

constexpr std::string_view kDefaultZone = "UTC";

constexpr std::string_view kZoneSelect =
    "SELECT time_zone FROM workspace_settings WHERE owner_id=?";
constexpr std::string_view kSettingsSelect =
    "SELECT stale_days,version FROM review_settings WHERE owner_id=?";
constexpr std::string_view kDeadlinesSelect =
    "SELECT project_id,deadline_value FROM tasks WHERE owner_id=? AND deleted_at IS NULL AND "
    "status NOT IN ('completed','cancelled') AND project_id IS NOT NULL AND deadline_value IS "
    "NOT NULL";
// The project links in the order they were written.
constexpr std::string_view kReviewsSelect =
    "SELECT json_object('id',r.id,'version',r.version,'start',w.period_start,'end',"
    "w.period_end,'achievements',w.achievements,'blockers',w.blockers,'stopPause',w.stop_pause,"
    "'nextFocus',w.next_focus,'updatedAt',r.updated_at,'projectIds',json((SELECT "
    "json_group_array(target_id) FROM (SELECT l.target_id FROM record_links l WHERE "
    "l.record_id=r.id AND l.target_type='project' ORDER BY l.rowid)))) FROM weekly_reviews w "
    "JOIN records r ON r.id=w.record_id WHERE r.owner_id=? AND r.deleted_at IS NULL AND "
    "r.record_type='review' ORDER BY w.period_start DESC,r.id";

struct ProjectRow {
    ReviewProject project;
    bool archived_at_set = false;
    std::string created_at;
    std::optional<std::string> review_date;
    bool has_next_action = false;
    std::optional<std::string> last_progress;
};

// The instant `now` and the calendar day of today, as the checks compare them.
struct Clock {
    UtcInstant now;
    std::string today;
    std::chrono::sys_days today_day;
};

bool earlier(const UtcInstant& a, const UtcInstant& b) {
    return a.seconds != b.seconds ? a.seconds < b.seconds : a.nanoseconds < b.nanoseconds;
}

// The day of a "%Y-%m-%d" text written by `local_date_in_zone` (the year may be longer).
std::chrono::sys_days day_of(std::string_view text) {
    const auto number = [](std::string_view piece) {
        long long value = 0;
        std::from_chars(piece.data(), piece.data() + piece.size(), value);
        return value;
    };
    const auto month_at = text.rfind('-', text.size() - 4);
    const auto day = calendar_day(number(text.substr(0, month_at)),
                                  static_cast<int>(number(text.substr(month_at + 1, 2))),
                                  static_cast<int>(number(text.substr(text.size() - 2))));
    return day ? *day : std::chrono::sys_days{};
}

StoreResult<std::string> workspace_zone(Connection& connection, std::string_view owner_id) {
    auto select = TRY(connection.prepare(kZoneSelect));
    select.bind_all(owner_id);
    if (!TRY(select.step())) return std::string(kDefaultZone);
    std::string zone = TRY(select.text(0));
    if (!is_time_zone_name(zone)) return fail(StoreError::technical("Invalid timezone"));
    return zone;
}

StoreResult<ReviewSettingsView> read_settings(Connection& connection, std::string_view owner_id) {
    auto select = TRY(connection.prepare(kSettingsSelect));
    select.bind_all(owner_id);
    ReviewSettingsView settings;
    if (TRY(select.step())) {
        settings.stale_days = TRY(select.integer(0));
        settings.version = TRY(select.integer(1));
    }
    return settings;
}

StoreResult<std::vector<ProjectRow>> read_projects(Connection& connection,
                                                   std::string_view owner_id) {
    auto select = TRY(connection.prepare(kReviewProjectQuery));
    select.bind_all(owner_id);
    std::vector<ProjectRow> rows;
    while (TRY(select.step())) {
        ProjectRow row;
        row.project.id = TRY(select.text(0));
        row.project.name = TRY(select.text(1));
        row.project.status = TRY(select.text(2));
        row.archived_at_set = TRY(select.optional_text(3)).has_value();
        row.project.archived = row.archived_at_set;
        row.created_at = TRY(select.text(4));
        row.review_date = TRY(select.optional_text(5));
        row.has_next_action = TRY(select.optional_text(6)).has_value();
        row.last_progress = TRY(select.optional_text(7));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Kind "date": its text date before today; any other kind: a readable `atUtc` before now.
bool deadline_passed(const nlohmann::json& deadline, const Clock& clock) {
    if (!deadline.is_object()) return false;
    const auto kind = deadline.find("kind");
    if (kind != deadline.end() && kind->is_string() && *kind == "date") {
        const auto date = deadline.find("date");
        return date != deadline.end() && date->is_string() &&
               date->get_ref<const std::string&>() < clock.today;
    }
    const auto at_utc = deadline.find("atUtc");
    if (at_utc == deadline.end() || !at_utc->is_string()) return false;
    const auto instant = parse_instant(at_utc->get_ref<const std::string&>());
    return instant && earlier(*instant, clock.now);
}

StoreResult<std::map<std::string, std::int64_t, std::less<>>> count_overdue(
    Connection& connection, std::string_view owner_id, const Clock& clock) {
    auto select = TRY(connection.prepare(kDeadlinesSelect));
    select.bind_all(owner_id);
    std::map<std::string, std::int64_t, std::less<>> counts;
    while (TRY(select.step())) {
        const auto text = TRY(select.text_view(1));
        nlohmann::json deadline;
        try {
            deadline = nlohmann::json::parse(text.value_or(std::string_view()));
        } catch (const nlohmann::json::exception& error) {
            return fail(StoreError::technical(error.what()));
        }
        if (deadline_passed(deadline, clock)) ++counts[TRY(select.text(0))];
    }
    return counts;
}

StoreResult<std::vector<nlohmann::json>> read_reviews(Connection& connection,
                                                      std::string_view owner_id) {
    auto select = TRY(connection.prepare(kReviewsSelect));
    select.bind_all(owner_id);
    std::vector<nlohmann::json> reviews;
    while (TRY(select.step())) {
        const std::string text = TRY(select.text(0));
        try {
            reviews.push_back(nlohmann::json::parse(text));
        } catch (const nlohmann::json::exception& error) {
            return fail(StoreError::technical(error.what()));
        }
    }
    return reviews;
}

std::string with_number(std::string_view before, std::int64_t number, std::string_view after) {
    std::string text(before);
    text.append(" ").append(std::to_string(number)).append(" ").append(after);
    return text;
}

// The check of an active, unarchived project, or none when no reason holds.
StoreResult<std::optional<ProjectCheck>> check_project(
    const ProjectRow& row, const Clock& clock, std::string_view zone, std::int64_t stale_days,
    const std::map<std::string, std::int64_t, std::less<>>& overdue) {
    const std::string& base_text = row.last_progress ? *row.last_progress : row.created_at;
    const auto base = parse_instant(base_text);
    if (!base) return fail(StoreError::technical(std::string(kUnreadableInstant)));
    const auto base_day = day_of(local_date_in_zone(zone, base->seconds));
    const auto days = std::max<std::int64_t>(0, (clock.today_day - base_day).count());
    const auto found = overdue.find(row.project.id);
    const std::int64_t overdue_count = found == overdue.end() ? 0 : found->second;

    ProjectCheck check;
    if (!row.has_next_action) check.reasons.emplace_back("活跃项目未指定下一步");
    if (row.review_date && *row.review_date <= clock.today) {
        check.reasons.emplace_back("复查日期已到");
    }
    if (overdue_count > 0)
        check.reasons.push_back(with_number("有", overdue_count, "项任务超过真实期限"));
    if (days >= stale_days) check.reasons.push_back(with_number("已", days, "天未记录推进"));
    if (check.reasons.empty()) return std::optional<ProjectCheck>();
    check.id = row.project.id;
    check.name = row.project.name;
    check.last_progress_at = row.last_progress;
    check.days_without_recorded_progress = days;
    check.overdue_count = overdue_count;
    return std::optional<ProjectCheck>(std::move(check));
}

StoreResult<ReviewSnapshot> read_in(Connection& connection, std::string_view owner_id,
                                    const UtcInstant& now) {
    ReviewSnapshot snapshot;
    snapshot.time_zone = TRY(workspace_zone(connection, owner_id));
    snapshot.today = local_date_in_zone(snapshot.time_zone, now.seconds);
    const Clock clock{now, snapshot.today, day_of(snapshot.today)};
    snapshot.settings = TRY(read_settings(connection, owner_id));
    auto rows = TRY(read_projects(connection, owner_id));
    const auto overdue = TRY(count_overdue(connection, owner_id, clock));
    snapshot.projects.reserve(rows.size());
    for (auto& row : rows) {
        if (row.project.status == "active" && !row.archived_at_set) {
            auto check = TRY(check_project(row, clock, snapshot.time_zone,
                                           snapshot.settings.stale_days, overdue));
            if (check) snapshot.checks.push_back(std::move(*check));
        }
        snapshot.projects.push_back(std::move(row.project));
    }
    snapshot.reviews = TRY(read_reviews(connection, owner_id));
    return snapshot;
}

}  // namespace

StoreResult<ReviewSnapshot> read_review_snapshot(OpenDatabase& database, std::string_view now) {
    const auto instant = parse_instant(now);
    if (!instant) return fail(StoreError::technical("Invalid timestamp"));
    return in_transaction(*database.pool, [&](Connection& connection) {
        return read_in(connection, database.owner_id, *instant);
    });
}
