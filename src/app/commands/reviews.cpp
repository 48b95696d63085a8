/*
 * Reads the review snapshot as of the current UTC time and passes review writes on to the store.
 */
#include "app/commands/reviews.h"

#include <chrono>
#include <cstdint>

#include "runtime/clock.h"
#include "store/reviews/review_command.h"
#include "time/instant.h"

namespace commands {

BodyResult<ReviewSnapshot> review_snapshot(const NoArgs&, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    const Instant now = current_time();
    // Both parts come from one clock reading. Rounding down keeps the remainder from going
    // negative, so the unsigned cast cannot wrap: 0.25 s before the epoch gives second -1 and
    // 750,000,000 ns.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    const auto nanoseconds = static_cast<std::uint32_t>((now - seconds).count());
    return read_review_snapshot(*database, utc_text(UtcInstant{seconds, nanoseconds}));
}

BodyResult<Null> review_command(const CommandArg<ReviewCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(run_review_command(*database, args.command));
    return Null{};
}

}  // namespace commands
