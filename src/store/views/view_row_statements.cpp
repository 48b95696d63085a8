/*
 * Holds the SQL that reads tasks, projects, records and habits as view rows, and builds the
 * narrowed form of the task statement. Each statement is paired with a column list that names its
 * selected values by position. compile_task_statement starts from the plain task SQL and appends
 * conditions, looking each one up in the fragment table and pushing its value as its placeholder
 * is written. Placeholders and values therefore stay in the same order, which the binding depends
 * on. The narrowing may let extra rows through, so its rows still need the exact test.
 */
#include "store/views/view_row_statements.h"

#include <array>
#include <charconv>
#include <optional>

namespace {

// The task flags, each written once: the row's JSON takes them as booleans and the compiled
// conditions compare them with a bound 0 or 1, so both always agree.
#define TASK_SHOWN_STATUS "(CASE WHEN t.waiting=1 THEN 'waiting' ELSE t.status END)"
// EXISTS gives 0 or 1, never NULL. A task without a project gets 0, because comparing with a NULL
// project_id matches no context row.
#define TASK_NEXT_ACTION                                                          \
    "EXISTS(SELECT 1 FROM project_context c WHERE c.project_id=t.project_id AND " \
    "c.next_action_task_id=t.id)"
#define TASK_INDEPENDENT "(t.project_id IS NULL)"
// IS instead of = because the joined project columns are NULL for a task without a project. NULL
// IS 'active' is 0, so the whole flag is 0 and "projectActive" = "false" keeps the task; with =
// the flag would be NULL and match neither value.
#define TASK_PROJECT_ACTIVE "(p.status IS 'active' AND p.canceled IS 0)"
// Tests the stored status, not the shown one: a task with waiting=1 and status 'blocked' is shown
// as waiting yet is not unblocked. A predecessor holds the task back only while it is neither
// deleted, completed nor cancelled.
#define TASK_UNBLOCKED                                                                          \
    "(t.status<>'blocked' AND NOT EXISTS(SELECT 1 FROM task_dependencies d JOIN tasks b ON "    \
    "b.id=d.predecessor_id WHERE d.owner_id=t.owner_id AND d.task_id=t.id AND b.deleted_at IS " \
    "NULL AND b.status NOT IN ('completed','cancelled')))"

// The LEFT JOIN keeps tasks without a project, and the last condition drops tasks whose project is
// deleted. The text ends inside its WHERE clause so that the compiler can append " AND ..."; an
// ORDER BY added here would break that. A task without labels gets an empty JSON array, not null.
#define TASK_ROWS                                                                               \
    "SELECT t.id,'task',t.title,t.notes,t.project_id,p.name," TASK_SHOWN_STATUS                 \
    ",t.status,"                                                                                \
    "t.priority_level,t.default_estimated_minutes,t.plan_value,t.deadline_value,"               \
    "t.follow_up_value," TASK_NEXT_ACTION "," TASK_INDEPENDENT "," TASK_PROJECT_ACTIVE          \
    "," TASK_UNBLOCKED                                                                          \
    ",(SELECT json_group_array(l.label_id) FROM task_labels l WHERE "                           \
    "l.task_id=t.id),p.archived_at IS NOT NULL,t.created_at FROM tasks t LEFT JOIN projects p " \
    "ON p.id=t.project_id WHERE t.owner_id=?1 AND t.deleted_at IS NULL AND (p.id IS NULL OR "   \
    "p.deleted_at IS NULL)"

// The SQL of one permitted condition, with its value bound: a necessary condition of the exact
// test, never a stricter one.
enum class Bind : unsigned char { none, text, integer, flag };

// `sql` must hold exactly one "?" when `bind` is not none, and no "?" when it is none, since one
// value is pushed per binding fragment. A mismatch would shift every later value to the wrong
// placeholder.
struct Fragment {
    std::string_view field;
    std::string_view op;
    std::string_view sql;
    Bind bind;
};

// A time value's local date needs the zone for an instant, so the SQL only asks for a stored
// value where the test needs a date; "empty" passes every row to the exact test.
constexpr std::array<Fragment, 33> kFragments = {{
    {"plan", "eq", "t.plan_value IS NOT NULL", Bind::none},
    {"plan", "lte", "t.plan_value IS NOT NULL", Bind::none},
    {"plan", "gte", "t.plan_value IS NOT NULL", Bind::none},
    {"plan", "due", "t.plan_value IS NOT NULL", Bind::none},
    {"plan", "present", "t.plan_value IS NOT NULL", Bind::none},
    {"plan", "thisWeek", "t.plan_value IS NOT NULL", Bind::none},
    {"plan", "empty", "1", Bind::none},
    {"deadline", "eq", "t.deadline_value IS NOT NULL", Bind::none},
    {"deadline", "lte", "t.deadline_value IS NOT NULL", Bind::none},
    {"deadline", "gte", "t.deadline_value IS NOT NULL", Bind::none},
    {"deadline", "due", "t.deadline_value IS NOT NULL", Bind::none},
    {"deadline", "present", "t.deadline_value IS NOT NULL", Bind::none},
    {"deadline", "thisWeek", "t.deadline_value IS NOT NULL", Bind::none},
    {"deadline", "empty", "1", Bind::none},
    {"followUp", "eq", "t.follow_up_value IS NOT NULL", Bind::none},
    {"followUp", "lte", "t.follow_up_value IS NOT NULL", Bind::none},
    {"followUp", "gte", "t.follow_up_value IS NOT NULL", Bind::none},
    {"followUp", "due", "t.follow_up_value IS NOT NULL", Bind::none},
    {"followUp", "present", "t.follow_up_value IS NOT NULL", Bind::none},
    {"followUp", "thisWeek", "t.follow_up_value IS NOT NULL", Bind::none},
    {"followUp", "empty", "1", Bind::none},
    {"label", "eq", "EXISTS(SELECT 1 FROM task_labels l WHERE l.task_id=t.id AND l.label_id=?)",
     Bind::text},
    {"project", "eq", "t.project_id=?", Bind::text},
    {"status", "eq", TASK_SHOWN_STATUS "=?", Bind::text},
    {"priority", "eq", "t.priority_level=?", Bind::integer},
    {"priority", "lte", "t.priority_level<=?", Bind::integer},
    {"estimate", "eq", "t.default_estimated_minutes=?", Bind::integer},
    {"estimate", "lte", "t.default_estimated_minutes<=?", Bind::integer},
    {"estimate", "gte", "t.default_estimated_minutes>=?", Bind::integer},
    {"nextAction", "eq", TASK_NEXT_ACTION "=?", Bind::flag},
    {"unblocked", "eq", TASK_UNBLOCKED "=?", Bind::flag},
    {"independent", "eq", TASK_INDEPENDENT "=?", Bind::flag},
    {"projectActive", "eq", TASK_PROJECT_ACTIVE "=?", Bind::flag},
}};

// Null means the pair is not in the table, and the caller fails on it. The 33 entries are seven
// operators for each of the three date fields (21) plus 12 for the other fields, the same pairs
// the query check admits.
const Fragment* find_fragment(const ViewCondition& condition) {
    for (const Fragment& fragment : kFragments) {
        if (fragment.field == condition.field && fragment.op == condition.op) return &fragment;
    }
    return nullptr;
}

// Reads the same notation as the query check, so "+90" gives 90 and "9x" gives nothing, but sets
// no range: 1 to 4 or 1 to 1440 is enforced there, not here.
std::optional<std::int64_t> integer_value(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

StoreResult<void> append_condition(CompiledStatement& statement, const ViewCondition& condition) {
    const Fragment* fragment = find_fragment(condition);
    if (!fragment) return fail(StoreError::technical("Unsupported view condition"));
    // The SQL goes in before the value is parsed, so a failure below can leave a placeholder
    // without its value. The statement must then be dropped, not run.
    statement.sql.append(fragment->sql);
    switch (fragment->bind) {
        case Bind::none:
            break;
        case Bind::text:
            statement.values.emplace_back(condition.value);
            break;
        case Bind::integer: {
            const auto value = integer_value(condition.value);
            if (!value) return fail(StoreError::technical("Unsupported view condition"));
            statement.values.emplace_back(*value);
            break;
        }
        case Bind::flag:
            if (condition.value != "true" && condition.value != "false") {
                return fail(StoreError::technical("Unsupported view condition"));
            }
            // Bound as the integer 1 or 0, not as text: the flag expressions have no column
            // affinity, and SQLite does not treat the text '1' as equal to the integer 1.
            statement.values.emplace_back(std::int64_t{condition.value == "true"});
            break;
    }
    return {};
}

}  // namespace

// Matched with TASK_ROWS by position alone, 20 entries for 20 selected values; inserting a column
// in one and not the other mislabels everything after it. "status" is the shown status, with
// waiting laid over it, and "rawStatus" is the stored one.
constexpr RowColumn kTaskColumns[] = {{"id", As::text},
                                      {"type", As::text},
                                      {"title", As::text},
                                      {"body", As::text},
                                      {"projectId", As::text},
                                      {"projectName", As::text},
                                      {"status", As::text},
                                      {"rawStatus", As::text},
                                      {"priority", As::integer},
                                      {"estimate", As::integer},
                                      {"plan", As::json},
                                      {"deadline", As::json},
                                      {"followUp", As::json},
                                      {"nextAction", As::boolean},
                                      {"independent", As::boolean},
                                      {"projectActive", As::boolean},
                                      {"unblocked", As::boolean},
                                      {"labels", As::json},
                                      {"archived", As::integer},
                                      {"created", As::text}};
// A namespace-scope const is normally private to its file; the extern declaration in the header is
// what makes this one, and the three below, visible elsewhere.
const RowStatement kTaskRows{TASK_ROWS, kTaskColumns};

constexpr RowColumn kProjectColumns[] = {
    {"id", As::text},          {"type", As::text},       {"title", As::text},
    {"body", As::text},        {"mobileBody", As::text}, {"projectId", As::text},
    {"projectName", As::text}, {"status", As::text},     {"deadline", As::json},
    {"archived", As::integer}, {"created", As::text}};
// Joining with NULL gives NULL in SQL, so the context parts go through ifnull; otherwise a project
// with no context row would lose its whole body, outcome included. The target date is wrapped as a
// JSON time value of kind "date", so it can be read like a stored deadline. canceled=1 overrides
// the stored status.
const RowStatement kProjectRows{
    "SELECT p.id,'project',p.name,p.outcome||' '||ifnull(c.definition_of_done,'')||' '||"
    "ifnull(c.blocker_text,'')||' '||ifnull(c.last_context,'')||' '||ifnull(c.restart_hint,''),"
    "'',p.id,p.name,CASE WHEN p.canceled=1 THEN 'cancelled' ELSE p.status END,CASE WHEN "
    "p.target_date IS NULL THEN NULL ELSE json_object('kind','date','date',p.target_date) END,"
    "p.archived_at IS NOT NULL,p.created_at FROM projects p LEFT JOIN project_context c ON "
    "c.project_id=p.id WHERE p.owner_id=?1 AND p.deleted_at IS NULL",
    kProjectColumns};

// Links count whatever project they name, deleted or not, except in `projectIds`.
constexpr RowColumn kRecordColumns[] = {{"id", As::text},          {"type", As::text},
                                        {"title", As::text},       {"body", As::text},
                                        {"projectId", As::text},   {"projectName", As::text},
                                        {"projectIds", As::json},  {"status", As::text},
                                        {"archived", As::integer}, {"mobileArchived", As::integer},
                                        {"created", As::text}};
// A record can link to several projects, so the single projectId is the smallest linked id: links
// to p7 and p2 give p2. projectIds has one entry per link, taken from the project itself or from
// the linked task, and a deleted target leaves a null in the list. mobileArchived is null when no
// project is linked, while archived is a constant 0.
const RowStatement kRecordRows{
    "SELECT r.id,'record',r.title,r.body,(SELECT l.target_id FROM record_links l WHERE "
    "l.record_id=r.id AND l.target_type='project' ORDER BY l.target_id LIMIT 1),(SELECT p.name "
    "FROM record_links l JOIN projects p ON p.id=l.target_id WHERE l.record_id=r.id AND "
    "l.target_type='project' ORDER BY p.id LIMIT 1),(SELECT json_group_array(CASE WHEN "
    "l.target_type='project' THEN (SELECT p.id FROM projects p WHERE p.id=l.target_id AND "
    "p.deleted_at IS NULL) ELSE (SELECT k.project_id FROM tasks k WHERE k.id=l.target_id AND "
    "k.deleted_at IS NULL) END) FROM record_links l WHERE l.record_id=r.id),r.record_type,0,"
    "(SELECT p.archived_at IS NOT NULL FROM record_links l JOIN projects p ON p.id=l.target_id "
    "WHERE l.record_id=r.id AND l.target_type='project' ORDER BY p.id LIMIT 1),r.created_at "
    "FROM records r WHERE r.owner_id=?1 AND r.deleted_at IS NULL",
    kRecordColumns};

constexpr RowColumn kHabitColumns[] = {{"id", As::text},          {"type", As::text},
                                       {"title", As::text},       {"body", As::text},
                                       {"mobileBody", As::text},  {"projectId", As::text},
                                       {"projectName", As::text}, {"status", As::text},
                                       {"archived", As::integer}, {"created", As::text}};
// body joins the notes, trigger and both versions for searching, while mobileBody carries the
// notes alone. Habits have no status of their own here, so the literal 'habit' fills that column.
const RowStatement kHabitRows{
    "SELECT h.id,'habit',h.name,h.notes||' '||h.trigger_context||' '||h.normal_version||' '||"
    "h.minimum_version,h.notes,h.project_id,p.name,'habit',p.archived_at IS NOT NULL,"
    "h.created_at FROM habits h LEFT JOIN projects p ON p.id=h.project_id WHERE h.owner_id=?1 "
    "AND h.deleted_at IS NULL AND (p.id IS NULL OR p.deleted_at IS NULL)",
    kHabitColumns};

// With archived rows excluded, project p7 and the groups [priority lte 2, label eq x] and [status
// eq waiting], the SQL gains the archive test, "t.project_id=?" and "((.. AND ..) OR (..))", with
// the values p7, 2, x, waiting. SQLite numbers each bare "?" one above the highest so far, so
// after the owner at ?1 these are parameters 2 to 5.
StoreResult<CompiledStatement> compile_task_statement(const ViewQuery& query) {
    CompiledStatement statement{std::string(kTaskRows.sql), {}};
    // Also true for a task without a project, whose joined archived_at is NULL, so such tasks
    // stay.
    if (!query.include_archived) statement.sql.append(" AND p.archived_at IS NULL");
    if (query.project_id) {
        statement.sql.append(" AND t.project_id=?");
        statement.values.emplace_back(*query.project_id);
    }
    if (query.status) {
        statement.sql.append(" AND " TASK_SHOWN_STATUS "=?");
        statement.values.emplace_back(*query.status);
    }
    // Without groups there is nothing to narrow further, and going on would append " AND ()", a
    // syntax error.
    if (query.groups.empty()) return statement;
    // The outer parentheses are essential: AND binds tighter than OR, so without them a second
    // group would escape the owner and deletion tests and match other owners' tasks.
    statement.sql.append(" AND (");
    for (std::size_t g = 0; g < query.groups.size(); ++g) {
        if (g > 0) statement.sql.append(" OR ");
        statement.sql.append("(");
        for (std::size_t c = 0; c < query.groups[g].size(); ++c) {
            if (c > 0) statement.sql.append(" AND ");
            TRY(append_condition(statement, query.groups[g][c]));
        }
        statement.sql.append(")");
    }
    statement.sql.append(")");
    return statement;
}
