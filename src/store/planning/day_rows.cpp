#include "store/planning/day_rows.h"

#include "store/open_database.h"
#include "time/calendar_date.h"

StoreResult<std::vector<PlanItemView>> read_day_rows(Connection& connection,
                                                     std::string_view owner_id,
                                                     std::string_view date) {
    auto select = connection.prepare(list_day_sql());
    if (!select) return tl::unexpected(select.error());
    select->bind_all(owner_id, date);
    return read_records<PlanItemView>(*select);
}

StoreResult<std::vector<PlanItemView>> list_day_rows(OpenDatabase& database,
                                                     std::string_view date) {
    if (auto valid = parse_iso_date(date); !valid) return tl::unexpected(valid.error());
    return with_connection(*database.pool, [&](Connection& connection) {
        return read_day_rows(connection, database.owner_id, date);
    });
}
