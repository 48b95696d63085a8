#pragma once
// The operation journal: the one road of every mutating store operation.
//
// Inside one transaction it checks the operation id (a replay writes nothing), lets the
// operation do its own writes, then writes the operation's event row and its outbox row, and
// finally reads the answer, which a replay reads too. The outbox row is the idempotency record:
// the same id with the same kind and payload bytes is a replay, with anything else it is refused.
// An operation supplies only its own writes and its answer query.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "store/database.h"
#include "store/open_database.h"
#include "store/store_error.h"

// The local profile ids written into every outbox row.
struct OutboxProfile {
    std::string_view owner_id;
    std::string_view device_id;
};

inline constexpr std::string_view kOperationReused = "Operation reused with different content";

// False for an unknown operation id; true when the stored row holds the same kind and payload,
// byte for byte (a replay); `reuse_text` as a technical failure otherwise. Database failures
// pass on unchanged.
StoreResult<bool> check_operation_replay(Connection& connection, std::string_view owner_id,
                                         std::string_view operation_id, std::string_view kind,
                                         std::string_view payload,
                                         std::string_view reuse_text = kOperationReused);

// Appends the operation's outbox row (protocol version 1). Every failure, a reused id or a
// payload that is not JSON included, is the database's text.
StoreResult<void> append_sync_outbox(const OutboxProfile& profile, Connection& connection,
                                     std::string_view operation_id, std::string_view kind,
                                     std::string_view payload, std::string_view created_at);

// The journal tables of the workspace. All but `habit_events` hold (id, owner, subject, kind,
// time, payload); `habit_events` holds (id, habit, local date, time, payload).
enum class EventTable : unsigned char {
    domain_events,   // subject: task_id
    day_events,      // subject: date
    project_events,  // subject: project_id
    content_events,  // subject: entity_id
    habit_events,    // subject: habit_id; no owner and no kind
};

struct EventRow {
    EventTable table = EventTable::domain_events;
    std::string_view id = {};
    std::string_view kind = {};
    std::string_view subject = {};
    std::string_view occurred_at = {};
    std::string_view payload = {};
    std::optional<std::string_view> local_date = std::nullopt;  // habit_events only
};

// Inserts one event row by named columns. Operations that write more event rows than the one
// the journal writes (one per created task, say) write them with this among their own writes.
StoreResult<void> insert_event(Connection& connection, std::string_view owner_id,
                               const EventRow& event);

// What the journal writes around one operation.
struct JournalEntry {
    std::string_view operation_id = {};
    std::string_view kind = {};        // the outbox kind, compared on a replay
    std::string_view payload = {};     // the operation text, compared on a replay
    std::string_view created_at = {};  // the outbox row's time
    // Written after the operation's own writes; none where every event row belongs to them.
    std::optional<EventRow> event = std::nullopt;
    std::string_view reuse_text = kOperationReused;
    // BEGIN IMMEDIATE instead of a deferred BEGIN (operations that read before they write).
    bool immediate = false;
    // The operation keeps its own replay record (the AI plan's `ai_applications` row) and tells
    // a replay by returning Recording::not_recorded: the outbox is not consulted, so an id already
    // in it fails at the outbox append, the last write.
    bool own_replay_record = false;
};

// What an operation's own writes report: whether the journal records the operation (the usual
// case) or nothing happened that is worth recording (a rollover that moved nothing).
enum class Recording : unsigned char { recorded, not_recorded };

namespace journal_detail {
struct Scope {
    Connection connection;
    Transaction transaction;
};
StoreResult<Scope> begin(Database& database, bool immediate);
StoreResult<void> write_rows(Connection& connection, const OpenDatabase& database,
                             const JournalEntry& entry);
}  // namespace journal_detail

// Runs one journaled operation. `writes(Connection&)` returns StoreResult<void> (always
// recorded) or StoreResult<Recording>; `answer(Connection&)` returns StoreResult<T> and runs after
// the writes and on a replay, inside the same transaction. Failures roll everything back.
template <class Writes, class Answer>
auto run_journaled(OpenDatabase& database, const JournalEntry& entry, Writes&& writes,
                   Answer&& answer) -> decltype(answer(std::declval<Connection&>())) {
    auto scope = TRY(journal_detail::begin(*database.pool, entry.immediate));
    Connection& connection = scope.connection;
    const bool replay =
        !entry.own_replay_record &&
        TRY(check_operation_replay(connection, database.owner_id, entry.operation_id, entry.kind,
                                   entry.payload, entry.reuse_text));
    if (!replay) {
        using WriteResult = decltype(writes(connection));
        Recording recording = Recording::recorded;
        // A trigger's sentence is a definite refusal: it reaches the caller as a user text.
        const auto refused = [](StoreError error) {
            return tl::unexpected(trigger_refusal_as_user(std::move(error)));
        };
        if constexpr (std::is_same_v<WriteResult, StoreResult<void>>) {
            if (auto written = writes(connection); !written) return refused(written.error());
        } else {
            auto written = writes(connection);
            if (!written) return refused(written.error());
            recording = *written;
        }
        if (recording == Recording::recorded) {
            TRY(journal_detail::write_rows(connection, database, entry));
        }
    }
    auto result = answer(connection);
    if (!result) return result;
    TRY(scope.transaction.commit());
    return result;
}

// The answer of the many operations that answer nothing but success.
inline StoreResult<void> no_answer(Connection&) { return {}; }
