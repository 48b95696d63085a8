#pragma once
// A workspace as a finished sync leaves it: an entity's mirror row, its kept copy, and for a
// generic row the native table and key it is tied to.
#include <string>

#include "payload/payload.h"
#include "store/database.h"
#include "store/entities/entity_mirror.h"
#include "store/entity_identity/native_rows.h"
#include "store/entity_identity/native_tables.h"
#include "store/json_values.h"

namespace bench {

inline StoreResult<void> mirror_with_kept_copy(Connection& connection, const Entity& entity) {
    TRY(upsert_lan_entity(connection, entity));
    TRY(run_statement(connection, "INSERT INTO lan_entity_local(id,payload) VALUES(?,?)", entity.id,
                      payload::write_text(entity)));
    if (entity.kind != kDesktopRowKind) return {};
    std::string table = json_string_field(entity.data, "table");
    auto columns = TRY(read_table_columns(connection, table));
    return run_statement(connection,
                         "UPDATE lan_entities SET native_table=?,native_key=? WHERE id=?", table,
                         compact_json(native_key_of_row(columns, entity.data["row"])), entity.id);
}

}  // namespace bench
