#include "store/auxiliary_triggers.h"

#include <string>

namespace {

constexpr std::string_view kStoredText =
    "SELECT sql FROM sqlite_master WHERE type='trigger' AND name=?";

StoreResult<bool> holds_as_listed(Connection& connection, const AuxiliaryTrigger& trigger) {
    auto select = TRY(connection.prepare(kStoredText));
    select.bind_all(trigger.name);
    if (!TRY(select.step())) return false;
    return TRY(select.optional_text(0)) == std::optional<std::string>(std::string(trigger.sql));
}

}  // namespace

StoreResult<void> ensure_auxiliary_triggers(Database& database) {
    return in_transaction(database, [](Connection& connection) -> StoreResult<void> {
        for (const auto& trigger : kAuxiliaryTriggers) {
            if (TRY(holds_as_listed(connection, trigger))) continue;
            TRY(connection.execute("DROP TRIGGER IF EXISTS " + std::string(trigger.name)));
            TRY(connection.execute(trigger.sql));
        }
        return {};
    });
}
