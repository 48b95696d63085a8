#include "store/operation_journal.h"

namespace {

constexpr std::string_view kReplaySelect =
    "SELECT kind,payload FROM sync_outbox WHERE owner_id=? AND operation_id=?";
constexpr std::string_view kOutboxInsert =
    "INSERT INTO sync_outbox(operation_id,owner_id,device_id,protocol_version,kind,payload,"
    "created_at) VALUES(?,?,?,1,?,?,?)";

constexpr std::string_view event_insert(EventTable table) {
    switch (table) {
        case EventTable::domain_events:
            return "INSERT INTO domain_events(id,owner_id,task_id,kind,occurred_at,payload) "
                   "VALUES(?,?,?,?,?,?)";
        case EventTable::day_events:
            return "INSERT INTO day_events(id,owner_id,date,kind,occurred_at,payload) "
                   "VALUES(?,?,?,?,?,?)";
        case EventTable::project_events:
            return "INSERT INTO project_events(id,owner_id,project_id,kind,occurred_at,payload) "
                   "VALUES(?,?,?,?,?,?)";
        case EventTable::content_events:
            return "INSERT INTO content_events(id,owner_id,entity_id,kind,occurred_at,payload) "
                   "VALUES(?,?,?,?,?,?)";
        case EventTable::habit_events:
            return "INSERT INTO habit_events(id,habit_id,local_date,occurred_at,payload) "
                   "VALUES(?,?,?,?,?)";
    }
    return {};
}

}  // namespace

StoreResult<bool> check_operation_replay(Connection& connection, std::string_view owner_id,
                                         std::string_view operation_id, std::string_view kind,
                                         std::string_view payload, std::string_view reuse_text) {
    auto select = TRY(connection.prepare(kReplaySelect));
    select.bind_all(owner_id, operation_id);
    if (!TRY(select.step())) return false;
    const std::string stored_kind = TRY(select.text("kind"));
    const std::string stored_payload = TRY(select.text("payload"));
    if (stored_kind == kind && stored_payload == payload) return true;
    return fail(StoreError::technical(std::string(reuse_text)));
}

StoreResult<void> append_sync_outbox(const OutboxProfile& profile, Connection& connection,
                                     std::string_view operation_id, std::string_view kind,
                                     std::string_view payload, std::string_view created_at) {
    return run_statement(connection, kOutboxInsert, operation_id, profile.owner_id,
                         profile.device_id, kind, payload, created_at);
}

StoreResult<void> insert_event(Connection& connection, std::string_view owner_id,
                               const EventRow& event) {
    const std::string_view sql = event_insert(event.table);
    if (event.table == EventTable::habit_events) {
        return run_statement(connection, sql, event.id, event.subject, event.local_date,
                             event.occurred_at, event.payload);
    }
    return run_statement(connection, sql, event.id, owner_id, event.subject, event.kind,
                         event.occurred_at, event.payload);
}

namespace journal_detail {

StoreResult<Scope> begin(Database& database, bool immediate) {
    auto connection = TRY(database.acquire());
    auto transaction = TRY(immediate ? connection.begin_immediate() : connection.begin());
    return Scope{std::move(connection), std::move(transaction)};
}

StoreResult<void> write_rows(Connection& connection, const OpenDatabase& database,
                             const JournalEntry& entry) {
    if (entry.event) TRY(insert_event(connection, database.owner_id, *entry.event));
    return append_sync_outbox({database.owner_id, database.device_id}, connection,
                              entry.operation_id, entry.kind, entry.payload, entry.created_at);
}

}  // namespace journal_detail
