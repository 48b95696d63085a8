#include "store/reviews/review_command.h"

#include <optional>
#include <set>
#include <string>
#include <variant>

#include "payload/payload.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/reviews/weekly_review_text.h"
#include "store/validation.h"
#include "time/calendar_date.h"

namespace {

constexpr std::string_view kKind = "review";
constexpr std::int64_t kMinStaleDays = 1;
constexpr std::int64_t kMaxStaleDays = 365;
constexpr std::size_t kMaxProjects = 100;
constexpr std::size_t kMaxTextBytes = 100000;

constexpr std::string_view kSettingsVersion =
    "SELECT version FROM review_settings WHERE owner_id=?";
// A first save creates version 0; a later one raises the stored version.
constexpr std::string_view kSettingsUpsert =
    "INSERT INTO review_settings(owner_id,stale_days) VALUES(?,?) ON CONFLICT(owner_id) DO "
    "UPDATE SET stale_days=excluded.stale_days,version=review_settings.version+1";
constexpr std::string_view kReviewSelect =
    "SELECT r.version,r.title,w.period_start,w.period_end FROM records r JOIN weekly_reviews w "
    "ON w.record_id=r.id WHERE r.id=? AND r.owner_id=? AND r.deleted_at IS NULL AND "
    "r.record_type='review'";
constexpr std::string_view kLiveProject =
    "SELECT EXISTS(SELECT 1 FROM projects WHERE id=? AND owner_id=? AND deleted_at IS NULL)";
constexpr std::string_view kRecordInsert =
    "INSERT INTO records(id,owner_id,title,body,record_type,created_at,updated_at) "
    "VALUES(?,?,?,?,'review',?,?)";
constexpr std::string_view kFieldsInsert =
    "INSERT INTO weekly_reviews(record_id,period_start,period_end,achievements,blockers,"
    "stop_pause,next_focus) VALUES(?,?,?,?,?,?,?)";
constexpr std::string_view kFieldsUpdate =
    "UPDATE weekly_reviews SET period_start=?,period_end=?,achievements=?,blockers=?,"
    "stop_pause=?,next_focus=? WHERE record_id=?";
constexpr std::string_view kRecordUpdate =
    "UPDATE records SET title=?,body=?,updated_at=?,version=version+1 WHERE id=? AND owner_id=?";
constexpr std::string_view kProjectLinksDelete =
    "DELETE FROM record_links WHERE record_id=? AND target_type='project'";
constexpr std::string_view kProjectLinkInsert =
    "INSERT INTO record_links(record_id,target_type,target_id) VALUES(?,'project',?)";

struct StoredReview {
    std::int64_t version = 0;
    std::string title;
    std::string start;
    std::string end;
};

StoreResult<std::optional<std::int64_t>> settings_version(Connection& connection,
                                                          std::string_view owner_id) {
    auto select = TRY(connection.prepare(kSettingsVersion));
    select.bind_all(owner_id);
    if (!TRY(select.step())) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(TRY(select.integer(0)));
}

StoreResult<void> apply_settings(Connection& connection, std::string_view owner_id,
                                 const ReviewSettings& settings) {
    if (settings.stale_days < kMinStaleDays || settings.stale_days > kMaxStaleDays) {
        return fail(StoreError::user("未记录推进的检查天数应为 1–365"));
    }
    if (TRY(settings_version(connection, owner_id)) != settings.expected_version) {
        return fail(StoreError::state_conflict());
    }
    return run_statement(connection, kSettingsUpsert, owner_id, settings.stale_days);
}

// The checks that need no database: the id, the two dates, then the sizes.
StoreResult<void> check_save_fields(const ReviewSave& save) {
    if (!is_identifier_text(save.id)) return fail(StoreError::user("回顾标识无效"));
    TRY(parse_iso_date(save.start));
    TRY(parse_iso_date(save.end));
    const bool too_long =
        save.achievements.size() > kMaxTextBytes || save.blockers.size() > kMaxTextBytes ||
        save.stop_pause.size() > kMaxTextBytes || save.next_focus.size() > kMaxTextBytes;
    if (save.start > save.end || save.project_ids.size() > kMaxProjects || too_long) {
        return fail(StoreError::user("回顾期间或内容无效"));
    }
    return {};
}

StoreResult<std::optional<StoredReview>> read_review(Connection& connection,
                                                     std::string_view owner_id,
                                                     std::string_view id) {
    auto select = TRY(connection.prepare(kReviewSelect));
    select.bind_all(id, owner_id);
    if (!TRY(select.step())) return std::optional<StoredReview>();
    StoredReview review;
    review.version = TRY(select.integer(0));
    review.title = TRY(select.text(1));
    review.start = TRY(select.text(2));
    review.end = TRY(select.text(3));
    return std::optional<StoredReview>(std::move(review));
}

StoreResult<void> check_projects(Connection& connection, std::string_view owner_id,
                                 const std::vector<std::string>& project_ids) {
    std::set<std::string_view> seen;
    for (const std::string& id : project_ids) {
        if (!seen.insert(id).second) return fail(StoreError::user("关联项目重复"));
        if (!TRY(query_flag(connection, kLiveProject, id, owner_id))) {
            return fail(StoreError::user("关联项目已删除或不存在，请刷新"));
        }
    }
    return {};
}

StoreResult<void> replace_project_links(Connection& connection, const ReviewSave& save) {
    TRY(run_statement(connection, kProjectLinksDelete, save.id));
    for (const std::string& id : save.project_ids) {
        TRY(run_statement(connection, kProjectLinkInsert, save.id, id));
    }
    return {};
}

StoreResult<void> apply_save(Connection& connection, std::string_view owner_id,
                             const ReviewCommand& command, const ReviewSave& save) {
    TRY(check_save_fields(save));
    const auto stored = TRY(read_review(connection, owner_id, save.id));
    const std::optional<std::int64_t> version =
        stored ? std::optional<std::int64_t>(stored->version) : std::nullopt;
    if (version != save.expected_version) return fail(StoreError::state_conflict());
    TRY(check_projects(connection, owner_id, save.project_ids));

    // A title changed elsewhere stays; a default title follows the period.
    std::string title = default_review_title(save.start, save.end);
    if (stored && stored->title != default_review_title(stored->start, stored->end)) {
        title = stored->title;
    }
    const std::string body = weekly_review_body(
        {save.start, save.end, save.achievements, save.blockers, save.stop_pause, save.next_focus});
    if (!stored) {
        TRY(run_statement(connection, kRecordInsert, save.id, owner_id, title, body,
                          command.occurred_at, command.occurred_at));
        TRY(run_statement(connection, kFieldsInsert, save.id, save.start, save.end,
                          save.achievements, save.blockers, save.stop_pause, save.next_focus));
    } else {
        // The fields first: the trigger on `records` checks the new body against them.
        TRY(run_statement(connection, kFieldsUpdate, save.start, save.end, save.achievements,
                          save.blockers, save.stop_pause, save.next_focus, save.id));
        TRY(run_statement(connection, kRecordUpdate, title, body, command.occurred_at, save.id,
                          owner_id));
    }
    return replace_project_links(connection, save);
}

// The journal entity: the owner for the settings, the review for a save.
std::string_view entity_of(const ReviewCommand& command, std::string_view owner_id) {
    if (const auto* save = std::get_if<ReviewSave>(&command.action)) return save->id;
    return owner_id;
}

}  // namespace

StoreResult<void> run_review_command(OpenDatabase& database, const ReviewCommand& command) {
    TRY(validate_operation_stamp(command.operation_id, command.occurred_at));
    const std::string text = payload::write_text(command);
    const std::string_view owner_id = database.owner_id;
    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = kKind,
                             .payload = text,
                             .created_at = command.occurred_at,
                             .event = EventRow{.table = EventTable::content_events,
                                               .id = command.operation_id,
                                               .kind = kKind,
                                               .subject = entity_of(command, owner_id),
                                               .occurred_at = command.occurred_at,
                                               .payload = text},
                             .immediate = true};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            if (const auto* save = std::get_if<ReviewSave>(&command.action)) {
                return apply_save(connection, owner_id, command, *save);
            }
            return apply_settings(connection, owner_id, std::get<ReviewSettings>(command.action));
        },
        no_answer);
}
