#include "store/entity_identity/entity_ids.h"

StoreResult<std::vector<std::string>> desktop_row_entity_ids(Connection& connection,
                                                             std::string_view table,
                                                             std::span<const TableColumn> columns,
                                                             const nlohmann::json& row) {
    nlohmann::json key = native_key_of_row(columns, row);
    auto ids = TRY(find_native_keys(connection, table, key));
    if (ids.empty()) ids.push_back(derive_record_uuid(table, key));
    return ids;
}
