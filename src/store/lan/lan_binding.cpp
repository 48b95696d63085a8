#include "store/lan/lan_binding.h"

#include <optional>

#include "store/database.h"

namespace {

constexpr const char* kSelectBinding =
    "SELECT endpoint,remote_owner,device_id FROM lan_binding WHERE owner_id=?";
constexpr const char* kInsertBinding =
    "INSERT OR IGNORE INTO lan_binding(owner_id,endpoint,remote_owner,device_id) VALUES(?,?,?,?)";

StoreResult<std::optional<LanBinding>> stored_binding(Connection& connection,
                                                      const std::string& owner_id) {
    auto row = TRY(connection.prepare(kSelectBinding));
    row.bind_all(owner_id);
    if (!TRY(row.step())) return std::optional<LanBinding>();
    return LanBinding{TRY(row.text(0)), TRY(row.text(1)), TRY(row.text(2))};
}

}  // namespace

StoreResult<bool> bind_workspace(OpenDatabase& database, const LanBinding& wanted) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    const auto bound = TRY(stored_binding(connection, database.owner_id));
    if (bound &&
        (bound->endpoint != wanted.endpoint || bound->remote_owner != wanted.remote_owner ||
         bound->device_id != wanted.device_id)) {
        TRY(transaction.rollback());
        return false;
    }
    TRY(run_statement(connection, kInsertBinding, database.owner_id, wanted.endpoint,
                      wanted.remote_owner, wanted.device_id));
    TRY(transaction.commit());
    return true;
}
