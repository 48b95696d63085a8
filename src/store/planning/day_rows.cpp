#include "store/planning/day_rows.h"

#include "payload/json_writer.h"
#include "store/open_database.h"
#include "store/planning/planning_payloads.h"
#include "time/calendar_date.h"

namespace {

// About what one row's text takes, so that a day's text is seldom copied as it grows.
constexpr std::size_t kDayRowTextBytes = 512;
constexpr std::size_t kReservedDayRows = 64;

StoreResult<Statement> day_list_statement(Connection& connection, std::string_view owner_id,
                                          std::string_view date) {
    auto select = connection.prepare(list_day_sql());
    if (!select) return tl::unexpected(select.error());
    select->bind_all(owner_id, date);
    return select;
}

// The day list's read job on one connection, once `date` is a strict calendar date.
template <class Read>
auto read_day_list(OpenDatabase& database, std::string_view date, Read&& read)
    -> decltype(read(std::declval<Connection&>())) {
    if (auto valid = parse_iso_date(date); !valid) return tl::unexpected(valid.error());
    return with_connection(*database.pool, std::forward<Read>(read));
}

}  // namespace

StoreResult<std::vector<PlanItemView>> read_day_rows(Connection& connection,
                                                     std::string_view owner_id,
                                                     std::string_view date) {
    auto select = day_list_statement(connection, owner_id, date);
    if (!select) return tl::unexpected(select.error());
    return read_records<PlanItemView>(*select);
}

StoreResult<std::vector<PlanItemView>> list_day_rows(OpenDatabase& database,
                                                     std::string_view date) {
    return read_day_list(database, date, [&](Connection& connection) {
        return read_day_rows(connection, database.owner_id, date);
    });
}

StoreResult<std::string> list_day_text(OpenDatabase& database, std::string_view date) {
    return read_day_list(database, date, [&](Connection& connection) -> StoreResult<std::string> {
        auto select = day_list_statement(connection, database.owner_id, date);
        if (!select) return tl::unexpected(select.error());
        payload::JsonWriter writer;
        writer.text().reserve(kDayRowTextBytes * kReservedDayRows);
        writer.raw('[');
        bool first = true;
        auto written = for_each_record<PlanItemView>(*select, [&](PlanItemView&& row) {
            if (!first) writer.raw(',');
            first = false;
            payload::Kind<PlanItemView>::ops.write(writer, &row);
        });
        if (!written) return tl::unexpected(written.error());
        writer.raw(']');
        return writer.take();
    });
}
