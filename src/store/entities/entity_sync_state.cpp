/*
 * Runs fixed single-value SELECTs on the entity sync tables and returns them as typed values or as
 * one JSON status object. The pool-based reads acquire a connection and pass it to shared helpers
 * that prepare, step and read column 0. TRY hands the first failure straight back to the caller.
 */
#include "store/entities/entity_sync_state.h"

namespace {

constexpr const char* kSelectCursor = "SELECT cursor FROM lan_entity_state WHERE singleton=1";
constexpr const char* kSelectGeneration =
    "SELECT generation FROM lan_entity_state WHERE singleton=1";
constexpr const char* kSelectLastSuccess =
    "SELECT last_success FROM lan_entity_state WHERE singleton=1";
// Rows split on `blocked`: three rows holding 0, 0 and 1 give 2 waiting and 1 blocked.
constexpr const char* kCountWaiting = "SELECT count(*) FROM lan_entity_pending WHERE blocked=0";
constexpr const char* kCountBlocked = "SELECT count(*) FROM lan_entity_pending WHERE blocked=1";

// The one row of `sql`, read by `read`; no row fails with the core's no-row text.
template <class Read>
auto single_value(Connection& connection, const char* sql, Read read)
    -> decltype(read(std::declval<Statement&>())) {
    auto statement = TRY(connection.prepare(sql));
    TRY(statement.step_one());
    // `read` must return an owned value, since `statement` ends with this call.
    return read(statement);
}

StoreResult<std::int64_t> single_integer(Connection& connection, const char* sql) {
    return single_value(connection, sql, [](Statement& row) { return row.integer(0); });
}

// A NULL column is a success holding none, distinct from a failed read.
StoreResult<std::optional<std::string>> single_optional_text(Connection& connection,
                                                             const char* sql) {
    return single_value(connection, sql, [](Statement& row) { return row.optional_text(0); });
}

}  // namespace

StoreResult<std::int64_t> stored_entity_cursor(Connection& connection) {
    return single_integer(connection, kSelectCursor);
}

StoreResult<std::int64_t> read_entity_cursor(OpenDatabase& database) {
    auto connection = TRY(database.pool->acquire());
    return stored_entity_cursor(connection);
}

StoreResult<std::optional<std::string>> read_entity_generation(OpenDatabase& database) {
    auto connection = TRY(database.pool->acquire());
    return single_optional_text(connection, kSelectGeneration);
}

StoreResult<payload::Json> read_lan_sync_counts(OpenDatabase& database) {
    auto connection = TRY(database.pool->acquire());
    const std::int64_t waiting = TRY(single_integer(connection, kCountWaiting));
    // A row that becomes blocked after the previous count can appear in both figures.
    const std::int64_t blocked = TRY(single_integer(connection, kCountBlocked));
    const auto last_success = TRY(single_optional_text(connection, kSelectLastSuccess));
    // Reuses the held connection; `read_entity_cursor` would acquire a second one from the pool
    // meanwhile.
    const std::int64_t cursor = TRY(stored_entity_cursor(connection));
    // Built after the last read, so a failure never yields a partly filled object.
    payload::Json counts = payload::Json::object();
    counts["entityPending"] = waiting;
    counts["entityConflicts"] = blocked;
    counts["entityCursor"] = cursor;
    // Without a stored text the key is still present, as JSON null.
    counts["lastSuccess"] = last_success ? payload::Json(*last_success) : payload::Json(nullptr);
    counts["pending"] = waiting;
    counts["conflicts"] = blocked;
    return counts;
}
