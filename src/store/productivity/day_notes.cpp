#include "store/productivity/day_notes.h"

#include <set>
#include <string>

#include "payload/payload.h"
#include "store/database.h"
#include "store/productivity/productivity_checks.h"
#include "store/productivity/productivity_command.h"
#include "time/calendar_date.h"

namespace {

constexpr std::size_t kTextLimit = 100000;
constexpr std::size_t kFocusLimit = 1000;

constexpr std::string_view kDayVersion =
    "SELECT version FROM day_notes WHERE date=?1 AND owner_id=?2";
constexpr std::string_view kUpsertDay =
    "INSERT INTO day_notes(owner_id,date,outcome,closing,focus_ids) VALUES(?,?,?,?,?) "
    "ON CONFLICT(owner_id,date) DO UPDATE SET outcome=excluded.outcome,closing=excluded.closing,"
    "focus_ids=excluded.focus_ids,version=day_notes.version+1";

// A repeated id is refused before any id is looked up.
StoreResult<void> check_focus_tasks(Connection& connection, std::string_view owner_id,
                                    const ProductivityDay& day) {
    std::set<std::string_view> seen;
    for (const auto& id : day.focus_ids) {
        if (!seen.insert(id).second) return fail(StoreError::user("重复重点引用"));
    }
    for (const auto& id : day.focus_ids) TRY(require_task(connection, owner_id, id));
    return {};
}

}  // namespace

StoreResult<void> save_day_note(Connection& connection, std::string_view owner_id,
                                const ProductivityDay& day) {
    TRY(parse_iso_date(day.date));
    TRY(check_char_limit(day.outcome, kTextLimit));
    TRY(check_char_limit(day.closing, kTextLimit));
    if (day.focus_ids.size() > kFocusLimit) return fail(StoreError::user("重点数量过多"));
    TRY(check_row_version(connection, kDayVersion, day.date, owner_id, day.expected_version));
    TRY(check_focus_tasks(connection, owner_id, day));
    return run_statement(connection, kUpsertDay, owner_id, day.date, day.outcome, day.closing,
                         payload::write_text(day.focus_ids));
}
