#include "store/rollover/rollover.h"

#include <date/tz.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/database.h"
#include "store/operation_journal.h"
#include "store/row_records.h"
#include "time/calendar_date.h"
#include "time/instant.h"
#include "time/time_zones.h"

// A rollover candidate and one of its open plan items, read by column name.
struct RolloverCandidate {
    std::string id;
    std::optional<std::string> plan_value;
};

struct RolloverOpenItem {
    std::string id;
    std::string execution_date;
};

template <>
struct RecordFields<RolloverCandidate> {
    static constexpr auto fields =
        std::tuple{record_field("id", &RolloverCandidate::id),
                   record_field("plan_value", &RolloverCandidate::plan_value)};
};

template <>
struct RecordFields<RolloverOpenItem> {
    static constexpr auto fields =
        std::tuple{record_field("id", &RolloverOpenItem::id),
                   record_field("execution_date", &RolloverOpenItem::execution_date)};
};

namespace {

using Candidate = RolloverCandidate;
using OpenItem = RolloverOpenItem;

using namespace std::chrono;
using nlohmann::json;

constexpr std::string_view kWorkspaceZone =
    "SELECT time_zone FROM workspace_settings WHERE owner_id=?";

// A date text that has passed parse_iso_date, as a day.
local_days local_day_of(std::string_view date) {
    int y = 0;
    unsigned m = 0, d = 0;
    std::sscanf(std::string(date).c_str(), "%d-%u-%u", &y, &m, &d);
    return local_days{year{y} / month{m} / day{d}};
}

// Whether the rollover leaves a candidate with this plan as it is at its first test: a plan
// that reads and falls after `date`. Any other plan, an unreadable one included, is for
// `roll_over_task` to handle (and report).
bool planned_after(std::string_view plan_value, const RolloverInput& input) {
    auto plan = payload::decode_text<TimeValue>(plan_value);
    if (!plan) return false;
    auto local = local_date_of_time_value(*plan, input.time_zone);
    return local && *local > input.date;
}

// The candidates in query order, without those planned after today: most of them on a usual
// day, which are then neither copied nor looked at again.
StoreResult<std::vector<Candidate>> read_candidates(Connection& connection,
                                                    const RolloverInput& input) {
    auto statement = TRY(connection.prepare(kRolloverCandidatesQuery));
    statement.bind_all(input.owner_id, input.date, input.date);
    const auto columns = TRY(record_columns<Candidate>(statement));
    std::vector<Candidate> candidates;
    while (TRY(statement.step())) {
        // A row whose columns do not read as text goes on to `read_record`, which reports it.
        const auto id = statement.text_view(columns[0]);
        const auto plan = statement.text_view(columns[1]);
        if (id && *id && plan && *plan && planned_after(**plan, input)) continue;
        candidates.push_back(TRY(read_record<Candidate>(statement, columns)));
    }
    return candidates;
}

StoreResult<std::vector<OpenItem>> read_open_items(Connection& connection,
                                                   std::string_view owner_id,
                                                   std::string_view task_id) {
    auto statement = connection.prepare(
        "SELECT id,execution_date FROM daily_plan_items WHERE owner_id=? AND task_id=? AND "
        "removed=0 AND is_summary=0 ORDER BY execution_date DESC,created_at DESC,id");
    if (!statement) return tl::unexpected(statement.error());
    statement->bind_all(owner_id, task_id);
    return read_records<OpenItem>(*statement);
}

// Moves the arrangement of the newest earlier item onto today's row of the task, then removes
// every older open item.
StoreResult<void> move_arrangement(Connection& connection, const RolloverInput& input,
                                   std::string_view task_id, const OpenItem& newest) {
    auto today_row = connection.prepare(
        "SELECT id,removed FROM daily_plan_items WHERE owner_id=? AND task_id=? AND "
        "execution_date=?");
    if (!today_row) return tl::unexpected(today_row.error());
    today_row->bind_all(input.owner_id, task_id, input.date);
    auto found = today_row->step();
    if (!found) return tl::unexpected(found.error());
    if (!*found) {
        today_row->reset();
        if (auto moved = run_statement(connection,
                                       "UPDATE daily_plan_items SET execution_date=?,time_zone=? "
                                       "WHERE id=? AND owner_id=?",
                                       input.date, input.time_zone, newest.id, input.owner_id);
            !moved) {
            return moved;
        }
    } else {
        auto today_id = today_row->text(0);
        if (!today_id) return tl::unexpected(today_id.error());
        auto removed = today_row->integer(1);
        if (!removed) return tl::unexpected(removed.error());
        today_row->reset();
        if (*removed == 1) {
            if (auto taken = run_statement(
                    connection,
                    "UPDATE daily_plan_items SET (is_focus,focus_rank,day_period,day_rank,"
                    "estimated_minutes)=(SELECT is_focus,focus_rank,day_period,day_rank,"
                    "estimated_minutes FROM daily_plan_items WHERE id=? AND owner_id=?),"
                    "time_zone=? WHERE id=? AND owner_id=?",
                    newest.id, input.owner_id, input.time_zone, *today_id, input.owner_id);
                !taken) {
                return taken;
            }
        }
        if (auto revived = run_statement(
                connection,
                "UPDATE daily_plan_items SET removed=0,is_summary=0 WHERE id=? AND owner_id=?",
                *today_id, input.owner_id);
            !revived) {
            return revived;
        }
    }
    return run_statement(connection,
                         "UPDATE daily_plan_items SET removed=1 WHERE owner_id=? AND task_id=? AND "
                         "execution_date<? AND removed=0 AND is_summary=0",
                         input.owner_id, task_id, input.date);
}

// Handles one candidate; true when it was rolled over.
StoreResult<bool> roll_over_task(Connection& connection, const RolloverInput& input,
                                 const Candidate& candidate) {
    std::optional<TimeValue> plan;
    std::optional<std::string> plan_date;
    if (candidate.plan_value) {
        auto read = payload::decode_text<TimeValue>(*candidate.plan_value);
        if (!read) return store_failure(read.error());
        plan = std::move(*read);
        auto local = local_date_of_time_value(*plan, input.time_zone);
        if (!local) return tl::unexpected(local.error());
        if (*local > input.date) return false;
        plan_date = std::move(*local);
    }

    auto items = read_open_items(connection, input.owner_id, candidate.id);
    if (!items) return tl::unexpected(items.error());
    std::vector<OpenItem> earlier;
    for (auto& item : *items) {
        if (item.execution_date > input.date) return false;
        if (item.execution_date < input.date) earlier.push_back(std::move(item));
    }
    const bool late = plan_date && *plan_date < input.date;
    if (earlier.empty() && !late) return false;

    if (!earlier.empty()) {
        if (auto moved = move_arrangement(connection, input, candidate.id, earlier.front());
            !moved) {
            return tl::unexpected(moved.error());
        }
    }

    std::optional<std::string> after_text = candidate.plan_value;
    if (late) {
        auto moved = move_time_value_to_date(*plan, input.date, input.time_zone);
        if (!moved) return tl::unexpected(moved.error());
        after_text = payload::write_text(*moved);
    }
    // Written after the plan-item triggers, so the value computed here is the one that stays.
    if (auto updated = run_statement(
            connection, "UPDATE tasks SET plan_value=?,version=version+1 WHERE id=? AND owner_id=?",
            after_text, candidate.id, input.owner_id);
        !updated) {
        return tl::unexpected(updated.error());
    }

    json after = nullptr;
    if (after_text) {
        auto value = payload::parse_json_text(*after_text);
        if (!value) return store_failure(value.error());
        after = std::move(*value);
    }
    json arrangements = json::array();
    for (const auto& item : earlier) arrangements.push_back({item.id, item.execution_date});
    const json payload = {
        {"afterPlan", std::move(after)},
        {"beforeArrangements", std::move(arrangements)},
        {"beforePlan", plan ? payload::to_value(*plan) : json(nullptr)},
        {"date", input.date},
        {"reason", "automatic_postponement"},
        {"timeZone", input.time_zone},
    };
    const std::string event_id = new_uuid_v4();
    const std::string event_text = payload::write_json(payload);
    TRY(insert_event(connection, input.owner_id,
                     EventRow{.table = EventTable::domain_events,
                              .id = event_id,
                              .kind = "plan_updated",
                              .subject = candidate.id,
                              .occurred_at = input.occurred_at,
                              .payload = event_text}));
    return true;
}

}  // namespace

StoreResult<std::string> read_workspace_zone(Connection& connection, std::string_view owner_id) {
    auto statement = connection.prepare(kWorkspaceZone);
    if (!statement) return tl::unexpected(statement.error());
    statement->bind_all(owner_id);
    auto row = statement->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::string("UTC");
    return statement->text(0);
}

StoreResult<TimeValue> move_time_value_to_date(const TimeValue& value, std::string_view date,
                                               std::string_view zone) {
    const auto* instant = std::get_if<TimeInstant>(&value);
    if (instant == nullptr) return TimeValue{TimeDate{std::string(date)}};
    auto at = parse_instant(instant->at_utc);
    if (!at) return store_failure(std::string(kUnreadableInstant));
    if (auto valid = parse_iso_date(date); !valid) return tl::unexpected(valid.error());
    if (!is_time_zone_name(zone)) return store_failure("Invalid time zone");
    try {
        const date::time_zone* tz = date::locate_zone(zone);
        const auto local = date::local_seconds{
            (at->seconds + tz->get_info(at->seconds).offset).time_since_epoch()};
        const auto time_of_day = local - floor<days>(local);
        const local_days target = local_day_of(date);
        const date::local_days target_day{target.time_since_epoch()};
        for (int extra = 0; extra <= 180; ++extra) {
            const date::local_seconds candidate = target_day + time_of_day + minutes{extra};
            if (floor<days>(candidate) != target_day) break;
            const date::local_info info = tz->get_info(candidate);
            if (info.result == date::local_info::nonexistent) continue;
            // For a time that occurs twice, `first` is the offset before the change: the
            // earlier instant.
            const sys_seconds utc{(candidate - info.first.offset).time_since_epoch()};
            return TimeValue{
                TimeInstant{utc_text(UtcInstant{utc, at->nanoseconds}), instant->display_timezone}};
        }
    } catch (const std::exception&) {
        return store_failure("Invalid time zone");
    }
    return TimeValue{TimeDate{std::string(date)}};
}

StoreResult<std::int64_t> roll_over_daily_plan(Connection& connection, const RolloverInput& input) {
    if (auto valid = parse_iso_date(input.date); !valid) return tl::unexpected(valid.error());
    if (!is_time_zone_name(input.time_zone)) return store_failure("Invalid time zone");
    auto stored = read_workspace_zone(connection, input.owner_id);
    if (!stored) return tl::unexpected(stored.error());
    if (*stored != input.time_zone) return fail(StoreError::state_conflict());
    auto occurred = parse_instant(input.occurred_at);
    if (!occurred) return store_failure(std::string(kUnreadableInstant));
    if (local_date_in_zone(input.time_zone, occurred->seconds) != input.date) {
        return fail(StoreError::state_conflict());
    }

    auto candidates = read_candidates(connection, input);
    if (!candidates) return tl::unexpected(candidates.error());
    std::int64_t count = 0;
    for (const auto& candidate : *candidates) {
        auto rolled = roll_over_task(connection, input, candidate);
        if (!rolled) return tl::unexpected(rolled.error());
        if (*rolled) ++count;
    }
    return count;
}
