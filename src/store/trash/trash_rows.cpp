#include "store/trash/trash_rows.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "payload/payload.h"
#include "store/json_values.h"
#include "store/restore.h"

namespace {

using nlohmann::json;

// "%Y-%m-%dT%H:%M:%S.mmmZ", the fraction cut (not rounded) to milliseconds.
std::string utc_millis_text(const UtcInstant& instant) {
    using namespace std::chrono;
    auto day = floor<days>(instant.seconds);
    year_month_day date{day};
    hh_mm_ss<seconds> time{instant.seconds - day};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03uZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()),
                  instant.nanoseconds / 1000000u);
    return buffer;
}

constexpr std::string_view kLiveTasks =
    "SELECT id,title,version,project_id,parent_task_id,section_id FROM tasks WHERE owner_id=? "
    "AND deleted_at IS NULL ORDER BY id";

}  // namespace

bool before_deadline(Instant now, const UtcInstant& deadline) {
    using namespace std::chrono;
    auto now_seconds = floor<seconds>(now);
    auto now_nanos = static_cast<std::uint32_t>((now - now_seconds).count());
    sys_seconds whole{now_seconds.time_since_epoch()};
    if (whole != deadline.seconds) return whole < deadline.seconds;
    return now_nanos < deadline.nanoseconds;
}

StoreResult<std::vector<TrashTaskRow>> read_live_trash_tasks(Connection& connection,
                                                             std::string_view owner_id) {
    auto select = TRY(connection.prepare(kLiveTasks));
    select.bind_all(owner_id);
    return read_records<TrashTaskRow>(select);
}

TaskState task_state_of(TrashTaskRow row) {
    return TaskState{
        std::move(row.id),         std::move(row.title),          row.version,
        std::move(row.project_id), std::move(row.parent_task_id), std::move(row.section_id)};
}

std::vector<TrashTaskRow> trash_selection(const std::vector<TrashTaskRow>& rows,
                                          const std::set<std::string>& chosen_ids) {
    std::vector<TrashTaskRow> picked;
    for (const auto& row : rows) {
        const bool chosen = chosen_ids.count(row.id) != 0 ||
                            (row.parent_task_id && chosen_ids.count(*row.parent_task_id) != 0);
        if (chosen) picked.push_back(row);
    }
    return picked;
}

StoreResult<std::vector<json>> trash_batch_with_expiry(std::vector<std::string> texts,
                                                       std::int64_t recovery_days, Instant now) {
    std::vector<json> batches;
    batches.reserve(texts.size());
    for (const auto& text : texts) {
        auto batch = payload::parse_json_text(text);
        if (!batch) return store_failure(std::move(batch.error()));
        const std::string* started = optional_string_field(*batch, "recoveryStartedAt");
        if (!started) return store_failure("Missing recovery time");
        auto expiry = parse_restore_time(*started, recovery_days);
        if (!expiry) return tl::unexpected(std::move(expiry.error()));
        (*batch)["expiresAt"] = utc_millis_text(*expiry);
        (*batch)["canRestore"] = before_deadline(now, *expiry);
        batches.push_back(std::move(*batch));
    }
    return batches;
}

std::string trash_clock_text(Instant now) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(now);
    return utc_millis_text(UtcInstant{sys_seconds{seconds.time_since_epoch()},
                                      static_cast<std::uint32_t>((now - seconds).count())});
}

StoreResult<void> run_id_update(Connection& connection, std::string_view statement,
                                std::string_view id) {
    return run_statement(connection, statement, id);
}
