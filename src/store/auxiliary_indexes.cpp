#include "store/auxiliary_indexes.h"

StoreResult<void> ensure_auxiliary_indexes(Database& database) {
    return in_transaction(database, [](Connection& connection) -> StoreResult<void> {
        for (const auto& index : kAuxiliaryIndexes) TRY(connection.execute(index.sql));
        return {};
    });
}
