#include "store/recurrence/recurrence_rezone.h"

#include "store/database.h"
#include "store/recurrence/recurrence_model.h"
#include "time/instant.h"
#include "time/time_zones.h"

namespace {

// The templates the recurrence snapshot lists and the zone preview shows: a template of a
// deleted project is listed nowhere, so it is neither expected nor moved. Deleting a project
// stops its templates; one that is enabled all the same (from another device) keeps its zone
// until its project is restored.
constexpr std::string_view kEnabledTemplates =
    "SELECT r.* FROM recurrence_templates r LEFT JOIN projects p ON p.id=r.project_id WHERE "
    "r.owner_id=? AND r.deleted_at IS NULL AND r.enabled=1 AND (r.project_id IS NULL OR "
    "p.deleted_at IS NULL) ORDER BY r.id";
// A version that already starts tomorrow keeps its rule and takes the new zone.
constexpr std::string_view kVersionAtTomorrow =
    "INSERT INTO recurrence_rules(template_id,effective_date,title,interval_days,weekdays,"
    "time_zone,anchor_date,interval_days_extended,active) VALUES(?,?,?,?,?,?,?,?,?) "
    "ON CONFLICT(template_id,effective_date) DO UPDATE SET time_zone=excluded.time_zone";
constexpr std::string_view kLaterVersionsZone =
    "UPDATE recurrence_rules SET time_zone=? WHERE template_id=? AND effective_date>=?";
constexpr std::string_view kTemplateZone =
    "UPDATE recurrence_templates SET time_zone=?,version=version+1 WHERE id=? AND owner_id=?";

StoreResult<std::vector<RecurrenceTemplate>> read_enabled_templates(Connection& connection,
                                                                    std::string_view owner_id) {
    auto select = TRY(connection.prepare(kEnabledTemplates));
    select.bind_all(owner_id);
    std::vector<RecurrenceTemplate> templates;
    while (TRY(select.step())) templates.push_back(TRY(decode_recurrence_template_row(select)));
    return templates;
}

StoreResult<void> move_template(Connection& connection, std::string_view owner_id,
                                const RecurrenceTemplate& template_row, std::string_view zone,
                                CalendarDay tomorrow, const std::string& tomorrow_text) {
    const auto history = TRY(read_rule_history(connection, template_row.id));
    const RecurrenceTemplate rule = rule_in_force(template_row, history, tomorrow);
    TRY(run_statement(connection, kVersionAtTomorrow, template_row.id, tomorrow_text, rule.title,
                      rule.interval_days, rule.weekdays, zone, rule.start_date,
                      rule.interval_days_extended, rule.enabled));
    TRY(run_statement(connection, kLaterVersionsZone, zone, template_row.id, tomorrow_text));
    return run_statement(connection, kTemplateZone, zone, template_row.id, owner_id);
}

}  // namespace

StoreResult<void> rezone_recurrence_templates(
    Connection& connection, std::string_view owner_id, std::string_view time_zone,
    std::string_view occurred_at,
    const std::optional<std::vector<payload::VersionPair>>& expected) {
    const auto templates = TRY(read_enabled_templates(connection, owner_id));
    std::vector<payload::VersionPair> listed;
    for (const RecurrenceTemplate& row : templates) listed.emplace_back(row.id, row.version);
    TRY(check_version_list(listed, expected.value_or(std::vector<payload::VersionPair>{})));
    const auto instant = parse_instant(occurred_at);
    if (!instant) return fail(StoreError::technical(std::string(kUnreadableInstant)));
    if (!is_time_zone_name(time_zone)) return fail(StoreError::technical("Invalid time zone"));
    const CalendarDay today = TRY(parse_date_text(local_date_in_zone(time_zone, instant->seconds)));
    const CalendarDay tomorrow = TRY(add_days(today, 1));
    const std::string tomorrow_text = date_text(tomorrow);
    for (const RecurrenceTemplate& template_row : templates) {
        TRY(move_template(connection, owner_id, template_row, time_zone, tomorrow, tomorrow_text));
    }
    return {};
}
