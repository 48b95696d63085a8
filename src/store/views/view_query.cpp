#include "store/views/view_query.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <map>
#include <optional>
#include <set>

#include "payload/json_writer.h"
#include "runtime/clock.h"
#include "store/database.h"
#include "store/json_values.h"
#include "store/open_database.h"
#include "store/rollover/rollover.h"
#include "store/sort_orders.h"
#include "store/text_chars.h"
#include "store/views/view_catalog.h"
#include "store/views/view_query_check.h"
#include "store/views/view_row_statements.h"
#include "time/calendar_date.h"
#include "time/local_dates.h"
#include "time/time_zones.h"

using nlohmann::json;
using payload::field;

const payload::RecordDesc& ViewQueryResult::record_desc() {
    using R = ViewQueryResult;
    static const payload::FieldDesc fields[] = {
        field<&R::rows>("rows"), field<&R::warnings>("warnings"), field<&R::today>("today"),
        field<&R::time_zone>("timeZone")};
    static const auto desc = payload::closed_record("ViewQueryResult", fields);
    return desc;
}

std::size_t ViewQueryResult::text_size_hint() const { return 128 + payload::text_size(rows); }

namespace {

constexpr std::string_view kEntities =
    "SELECT id,kind,updated_at,json_extract(data,'$.status') FROM lan_entities";
constexpr std::string_view kLatestPlans =
    "SELECT task_id,max(execution_date) FROM daily_plan_items WHERE removed=0 GROUP BY task_id";

struct EntityFacts {
    std::string kind;
    std::string updated_at;
    std::optional<std::string> status;
};
using EntityMap = std::map<std::string, EntityFacts, std::less<>>;
using PlanMap = std::map<std::string, std::string, std::less<>>;

// What one call computes once and uses for every row.
struct CallContext {
    std::string zone;
    std::string today;
    std::string week_start;  // Monday of today's week
    std::string week_end;    // that Sunday
    std::string today_plus_six;
};

// Every member a view row can hold, so that a row finds each in a fixed place (the last five
// are added by the mobile form after the read).
enum class Key : unsigned char {
    id,
    type,
    title,
    body,
    mobileBody,
    projectId,
    projectName,
    projectIds,
    status,
    rawStatus,
    priority,
    estimate,
    plan,
    deadline,
    followUp,
    nextAction,
    independent,
    projectActive,
    unblocked,
    labels,
    archived,
    mobileArchived,
    created,
    mobileKind,
    updated,
    executionDate,
    waiting,
    mobileStatus
};
constexpr std::array<std::string_view, 28> kKeyNames = {
    "id",          "type",          "title",    "body",           "mobileBody",  "projectId",
    "projectName", "projectIds",    "status",   "rawStatus",      "priority",    "estimate",
    "plan",        "deadline",      "followUp", "nextAction",     "independent", "projectActive",
    "unblocked",   "labels",        "archived", "mobileArchived", "created",     "mobileKind",
    "updated",     "executionDate", "waiting",  "mobileStatus"};
static_assert(static_cast<std::size_t>(Key::mobileStatus) + 1 == kKeyNames.size());

// The members the mobile form adds to a row after the read, in answer order.
constexpr std::array<Key, 5> kMobileMembers = {Key::mobileKind, Key::updated, Key::executionDate,
                                               Key::waiting, Key::mobileStatus};

std::string_view name_of(Key key) { return kKeyNames[static_cast<std::size_t>(key)]; }

// The key a member name stands for; none for a name no row holds.
std::optional<Key> key_of(std::string_view name) {
    for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
        if (kKeyNames[i] == name) return static_cast<Key>(i);
    }
    return std::nullopt;
}

// A set of keys, one bit each.
using KeySet = std::uint32_t;
static_assert(kKeyNames.size() <= 32);
constexpr KeySet bit(Key key) { return KeySet{1} << static_cast<unsigned>(key); }

// One view row as the evaluation reads it: the few members its query reads, each found
// through its key's place in a small table (null when the row does not hold it).
class Row {
  public:
    Row() { places_.fill(kAbsent); }
    const json& get(Key key) const {
        static const json null_value;
        const unsigned char place = places_[static_cast<std::size_t>(key)];
        return place == kAbsent ? null_value : values_[place];
    }
    const json& get(std::optional<Key> key) const {
        static const json null_value;
        return key ? get(*key) : null_value;
    }
    bool has(Key key) const { return places_[static_cast<std::size_t>(key)] != kAbsent; }
    void set(Key key, json value) {
        unsigned char& place = places_[static_cast<std::size_t>(key)];
        if (place == kAbsent) {
            place = static_cast<unsigned char>(values_.size());
            values_.push_back(std::move(value));
        } else {
            values_[place] = std::move(value);
        }
    }
    void reserve(std::size_t members) { values_.reserve(members); }
    // The members of `object` a row can hold; the others are never read.
    static Row of(const json& object) {
        Row row;
        if (!object.is_object()) return row;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (const auto key = key_of(it.key())) row.set(*key, it.value());
        }
        return row;
    }

  private:
    static constexpr unsigned char kAbsent = 0xff;
    std::array<unsigned char, kKeyNames.size()> places_;
    std::vector<json> values_;
};

const std::string* text_of(const Row& row, Key key) {
    const json& value = row.get(key);
    return value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
}

std::string_view text_member(const Row& row, Key key) {
    const std::string* text = text_of(row, key);
    return text ? std::string_view(*text) : std::string_view();
}

const json& member(const Row& row, Key key) { return row.get(key); }
const json& member(const Row& row, std::optional<Key> key) { return row.get(key); }

std::string_view text_member(const json& row, std::string_view key) {
    const std::string* text = optional_string_field(row, key);
    return text ? std::string_view(*text) : std::string_view();
}

const json& member(const json& row, std::string_view key) {
    return json_member_or_null(row, std::string(key));
}

std::string add_days(std::chrono::sys_days day, int days) {
    return iso_date_text(day + std::chrono::days{days});
}

CallContext context_for(std::string_view zone, std::string_view today) {
    CallContext context;
    context.zone = std::string(zone);
    context.today = std::string(today);
    const auto day = day_of_date_text(today).value_or(std::chrono::sys_days{});
    const unsigned iso_weekday = std::chrono::weekday{day}.iso_encoding();  // Monday 1
    const auto monday = day - std::chrono::days{iso_weekday - 1};
    context.week_start = iso_date_text(monday);
    context.week_end = add_days(monday, 6);
    context.today_plus_six = add_days(day, 6);
    return context;
}

std::string haystack(const Row& row, Key body_key) {
    std::string text(text_member(row, Key::title));
    text.push_back(' ');
    text.append(text_member(row, body_key));
    return lower_case_unicode(text);
}

bool contains(const std::string& text, const std::string& needle) {
    return needle.empty() || text.find(needle) != std::string::npos;
}

std::optional<std::int64_t> integer_member(const Row& row, std::optional<Key> key) {
    const json& value = member(row, key);
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::int64_t> integer_text(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool compare_number(const json& value, std::optional<std::int64_t> want, const std::string& op) {
    if (!value.is_number_integer() || !want) return false;
    const auto have = value.get<std::int64_t>();
    if (op == "eq") return have == *want;
    if (op == "lte") return have <= *want;
    if (op == "gte") return have >= *want;
    return false;
}

bool compare_date(const std::optional<std::string>& date, const ViewCondition& condition,
                  const CallContext& context) {
    const std::string& op = condition.op;
    if (op == "empty") return !date;
    if (!date) return false;
    if (op == "eq") return *date == condition.value;
    if (op == "lte") return *date <= condition.value;
    if (op == "gte") return *date >= condition.value;
    if (op == "due") return *date <= context.today;
    if (op == "present") return true;
    if (op == "thisWeek") return *date >= context.week_start && *date <= context.week_end;
    return false;
}

// How a condition's field is tested.
enum class Test : unsigned char { date, label, text, number, flag };

// One condition with what its test of every row needs worked out once.
struct PreparedCondition {
    const ViewCondition* condition;
    Test test;
    std::optional<Key> key;              // the member the test reads
    std::optional<std::int64_t> number;  // the value as an integer, for a number test
};

PreparedCondition prepare_condition(const ViewCondition& condition) {
    const std::string& field = condition.field;
    PreparedCondition prepared{&condition, Test::flag, key_of(field), std::nullopt};
    if (field == "plan" || field == "deadline" || field == "followUp") {
        prepared.test = Test::date;
    } else if (field == "label") {
        prepared.test = Test::label;
        prepared.key = Key::labels;
    } else if (field == "status" || field == "project") {
        prepared.test = Test::text;
        prepared.key = field == "status" ? Key::status : Key::projectId;
    } else if (field == "priority" || field == "estimate") {
        prepared.test = Test::number;
        prepared.number = integer_text(condition.value);
    }
    return prepared;
}

using PreparedGroups = std::vector<std::vector<PreparedCondition>>;
PreparedGroups prepare_groups(const ViewQuery& query) {
    PreparedGroups groups;
    for (const auto& group : query.groups) {
        auto& prepared = groups.emplace_back();
        for (const ViewCondition& condition : group)
            prepared.push_back(prepare_condition(condition));
    }
    return groups;
}

bool evaluate(const Row& row, const PreparedCondition& prepared, const CallContext& context) {
    const ViewCondition& condition = *prepared.condition;
    const json& value = member(row, prepared.key);
    switch (prepared.test) {
        case Test::date:
            return compare_date(local_date_of_moment(value, context.zone), condition, context);
        case Test::label:
            return value.is_array() &&
                   std::any_of(value.begin(), value.end(), [&](const json& label) {
                       return label.is_string() &&
                              label.get_ref<const std::string&>() == condition.value;
                   });
        case Test::text:
            return value.is_string() && value.get_ref<const std::string&>() == condition.value;
        case Test::number:
            return compare_number(value, prepared.number, condition.op);
        case Test::flag:
            return value.is_boolean() && value.get<bool>() == (condition.value == "true");
    }
    return false;
}

bool archived(const Row& row) {
    return member(row, Key::archived) == 1 || member(row, Key::mobileArchived) == 1;
}

bool desktop_match(const Row& row, const ViewQuery& query, const PreparedGroups& groups,
                   const std::string& needle, const CallContext& context) {
    if (!query.include_archived && archived(row)) return false;
    if (!needle.empty() && !contains(haystack(row, Key::body), needle)) return false;
    if (query.project_id) {
        const json& ids = member(row, Key::projectIds);
        const bool listed =
            ids.is_array() && std::any_of(ids.begin(), ids.end(), [&](const json& id) {
                return id.is_string() && id.get_ref<const std::string&>() == *query.project_id;
            });
        if (text_member(row, Key::projectId) != *query.project_id && !listed) return false;
    }
    if (query.status && text_member(row, Key::status) != *query.status) return false;
    if (groups.empty()) return true;
    if (text_member(row, Key::type) != "task") return false;
    return std::any_of(groups.begin(), groups.end(), [&](const auto& group) {
        return std::all_of(group.begin(), group.end(), [&](const PreparedCondition& condition) {
            return evaluate(row, condition, context);
        });
    });
}

// The members the mobile form reads from the mirror and the plan.
void add_mobile_members(Row& row, const EntityMap& entities, const PlanMap& plans) {
    const std::string id(text_member(row, Key::id));
    const auto entity = entities.find(id);
    row.set(Key::mobileKind,
            entity != entities.end() ? json(entity->second.kind) : member(row, Key::type));
    if (entity != entities.end()) {
        row.set(Key::updated, entity->second.updated_at);
    } else {
        row.set(Key::updated, std::string(text_member(row, Key::created)));
    }
    const auto plan = plans.find(id);
    row.set(Key::executionDate, plan != plans.end() ? json(plan->second) : json());
    if (text_member(row, Key::type) != "task") return;
    const bool waiting = text_member(row, Key::status) == "waiting";
    row.set(Key::waiting, waiting);
    if (!waiting) return;
    if (entity != entities.end() && entity->second.status == "waiting") {
        row.set(Key::mobileStatus, "waiting");
    } else {
        const std::string* raw = text_of(row, Key::rawStatus);
        row.set(Key::mobileStatus, raw ? *raw : std::string("todo"));
    }
}

bool mobile_match(const Row& row, const json& filter, const CallContext& context) {
    const auto filter_text = [&](std::string_view key) { return text_member(filter, key); };
    const std::string_view kind = filter_text("kind");
    if (!kind.empty() && kind != text_member(row, Key::mobileKind)) return false;
    if (member(filter, "includeArchived") != true && archived(row)) return false;

    std::string_view status = text_member(row, Key::mobileStatus);
    if (!member(row, Key::mobileStatus).is_string()) status = text_member(row, Key::status);
    const bool actionable = text_member(row, Key::mobileKind) == "task" && status != "completed" &&
                            status != "cancelled";
    std::optional<std::int64_t> priority = integer_member(row, Key::priority);
    if (priority == 4) priority = 0;
    const auto deadline = local_date_of_moment(member(row, Key::deadline), context.zone);
    const auto within_week = [&] {
        return deadline && *deadline >= context.today && *deadline <= context.today_plus_six;
    };

    const std::string_view preset = filter_text("preset");
    if (preset == "week" && !(actionable && within_week())) return false;
    if (preset == "focus" && !(actionable && (priority == 1 || priority == 2))) return false;
    if (preset == "small") {
        const auto estimate = integer_member(row, Key::estimate);
        if (!(actionable && estimate && *estimate >= 1 && *estimate <= 15)) return false;
    }
    if (preset == "waiting" && !(actionable && member(row, Key::waiting) == true)) return false;
    if (preset == "unplanned" && !(actionable && !member(row, Key::projectId).is_string() &&
                                   !member(row, Key::executionDate).is_string())) {
        return false;
    }

    std::vector<bool> criteria;
    if (const std::string_view query = filter_text("query"); !query.empty()) {
        const Key body_key = member(row, Key::mobileBody).is_string() ? Key::mobileBody : Key::body;
        criteria.push_back(contains(haystack(row, body_key), lower_case_unicode(query)));
    }
    if (const std::string_view wanted = filter_text("status"); !wanted.empty()) {
        criteria.push_back(status == wanted);
    }
    if (const std::string_view project = filter_text("projectId"); !project.empty()) {
        criteria.push_back(text_member(row, Key::projectId) == project ||
                           text_member(row, Key::id) == project);
    }
    if (const std::string_view wanted = filter_text("priority"); !wanted.empty()) {
        criteria.push_back(text_member(row, Key::mobileKind) == "task" && priority &&
                           std::to_string(*priority) == wanted);
    }
    if (const std::string_view due = filter_text("due"); !due.empty()) {
        bool hit = false;
        if (deadline && due == "today") hit = *deadline == context.today;
        if (deadline && due == "overdue") hit = *deadline < context.today;
        if (due == "week") hit = within_week();
        criteria.push_back(hit);
    }
    if (criteria.empty()) return true;
    if (filter_text("mode") == "or")
        return std::find(criteria.begin(), criteria.end(), true) != criteria.end();
    return std::find(criteria.begin(), criteria.end(), false) == criteria.end();
}

json group_of(const Row& row, std::string_view grouping) {
    if (grouping == "type") return member(row, Key::type);
    if (grouping == "kind") return member(row, Key::mobileKind);
    if (grouping == "status") {
        return row.has(Key::mobileStatus) ? member(row, Key::mobileStatus)
                                          : member(row, Key::status);
    }
    if (grouping == "project") {
        const json& name = member(row, Key::projectName);
        return name.is_string() ? name : json("独立 / 无项目");
    }
    if (grouping == "priority") {
        const auto priority = integer_member(row, Key::priority);
        return priority ? json("P" + std::to_string(*priority)) : json("无优先级");
    }
    return "全部结果";
}

StoreResult<EntityMap> read_entities(Connection& connection) {
    auto select = TRY(connection.prepare(kEntities));
    EntityMap entities;
    while (TRY(select.step())) {
        EntityFacts facts{TRY(select.text(1)), TRY(select.text(2)), std::nullopt};
        if (sqlite3_column_type(select.raw(), 3) == SQLITE_TEXT) facts.status = TRY(select.text(3));
        entities.emplace(TRY(select.text(0)), std::move(facts));
    }
    return entities;
}

StoreResult<PlanMap> read_latest_plans(Connection& connection) {
    auto select = TRY(connection.prepare(kLatestPlans));
    PlanMap plans;
    while (TRY(select.step())) plans.emplace(TRY(select.text(0)), TRY(select.text(1)));
    return plans;
}

// The rows read for one query: per row the members its tests, order and group read, and the
// row's answer text written once from every selected column (without the closing brace, so
// that the members added later can follow).
struct ReadRows {
    std::vector<Row> values;
    std::vector<std::string> texts;
};

// The members a desktop query reads; every one for the mobile form.
constexpr KeySet kEveryKey = ~KeySet{0};
KeySet members_read(const ViewQuery& query) {
    if (query.mobile_filter) return kEveryKey;
    KeySet keys = bit(Key::id) | bit(Key::type) | bit(Key::archived) | bit(Key::mobileArchived);
    const auto add = [&](std::optional<Key> key) {
        if (key) keys |= bit(*key);
    };
    if (!query.text.empty()) keys |= bit(Key::title) | bit(Key::body);
    if (query.project_id) keys |= bit(Key::projectId) | bit(Key::projectIds);
    if (query.status) add(Key::status);
    for (const auto& group : query.groups) {
        for (const ViewCondition& condition : group) {
            if (condition.field == "label") {
                add(Key::labels);
            } else if (condition.field == "project") {
                add(Key::projectId);
            } else {
                add(key_of(condition.field));
            }
        }
    }
    add(key_of(view_sort_member(query.sort)));
    if (query.group_by == "type") add(Key::type);
    if (query.group_by == "status") add(Key::status);
    if (query.group_by == "project") add(Key::projectName);
    if (query.group_by == "priority") add(Key::priority);
    return keys;
}

// Writes one selected column's value into the row's text, and into its value when `keep`.
StoreResult<void> take_column(const Statement& select, int index, As as, std::optional<Key> keep,
                              payload::JsonWriter& text, Row& value) {
    const auto null = [&] {
        text.null();
        if (keep) value.set(*keep, nullptr);
    };
    if (as == As::integer || as == As::boolean) {
        const std::optional<std::int64_t> number = TRY(select.optional_integer(index));
        if (!number) {
            null();
        } else if (as == As::integer) {
            text.integer(*number);
            if (keep) value.set(*keep, *number);
        } else {
            text.boolean(*number != 0);
            if (keep) value.set(*keep, *number != 0);
        }
        return {};
    }
    const std::optional<std::string_view> stored = TRY(select.text_view(index));
    if (!stored) {
        null();
        return {};
    }
    if (as == As::text) {
        text.string(*stored);
        if (keep) value.set(*keep, std::string(*stored));
        return {};
    }
    // Stored JSON (checked by the schema) or built by the database's json functions.
    text.raw(*stored);
    if (!keep) return {};
    json parsed = json::parse(*stored, nullptr, false);
    if (parsed.is_discarded()) return fail(StoreError::technical("Unreadable stored JSON"));
    value.set(*keep, std::move(parsed));
    return {};
}

StoreResult<void> read_rows(Connection& connection, const RowStatement& statement,
                            std::string_view sql, std::string_view owner_id,
                            const std::vector<SqlValue>& values, KeySet members, ReadRows& rows) {
    auto select = TRY(connection.prepare(sql));
    select.bind(1, owner_id);
    int index = 1;
    for (const SqlValue& value : values) {
        ++index;
        std::visit([&](const auto& v) { select.bind(index, v); }, value);
    }
    // What comes before each column's value, and the member it is kept as (if any), are the
    // same for every row of the statement.
    const std::size_t count = statement.columns.size();
    std::vector<std::string> prefixes(count);
    std::vector<std::optional<Key>> keep(count);
    // The mobile form adds its members after the read.
    std::size_t kept = members == kEveryKey ? kMobileMembers.size() : 0;
    for (std::size_t c = 0; c < count; ++c) {
        payload::JsonWriter prefix;
        prefix.raw(c == 0 ? '{' : ',');
        prefix.key(statement.columns[c].key);
        prefixes[c] = prefix.take();
        const auto key = key_of(statement.columns[c].key);
        if (key && (members & bit(*key))) {
            keep[c] = key;
            ++kept;
        }
    }
    // Each row is written into one reused buffer and copied out at its own size, with room for
    // the members added after the read (the mobile form adds more).
    const std::size_t room = members == kEveryKey ? 192 : 32;
    payload::JsonWriter text;
    while (TRY(select.step())) {
        text.text().clear();
        Row& value = rows.values.emplace_back();
        value.reserve(kept);
        for (std::size_t c = 0; c < count; ++c) {
            text.raw(prefixes[c]);
            TRY(take_column(select, static_cast<int>(c), statement.columns[c].as, keep[c], text,
                            value));
        }
        std::string row;
        row.reserve(text.text().size() + room);
        row.append(text.text());
        rows.texts.push_back(std::move(row));
    }
    return {};
}

// The kinds a query reads, in answer order before sorting.
bool reads_kind(const ViewQuery& query, std::string_view kind) {
    return query.mobile_filter || query.entity_type == "all" || query.entity_type == kind;
}

StoreResult<ReadRows> read_all_rows(Connection& connection, std::string_view owner_id,
                                    const ViewQuery& query, TaskRead read) {
    const KeySet members = members_read(query);
    ReadRows rows;
    if (reads_kind(query, "task")) {
        if (query.mobile_filter || read == TaskRead::every_row) {
            TRY(read_rows(connection, kTaskRows, kTaskRows.sql, owner_id, {}, members, rows));
        } else {
            const CompiledStatement compiled = TRY(compile_task_statement(query));
            TRY(read_rows(connection, kTaskRows, compiled.sql, owner_id, compiled.values, members,
                          rows));
        }
    }
    for (const RowStatement* statement : {&kProjectRows, &kRecordRows, &kHabitRows}) {
        const std::string_view kind = statement == &kProjectRows  ? "project"
                                      : statement == &kRecordRows ? "record"
                                                                  : "habit";
        if (reads_kind(query, kind)) {
            TRY(read_rows(connection, *statement, statement->sql, owner_id, {}, members, rows));
        }
    }
    return rows;
}

// The positions of the rows the query keeps, in reading order.
StoreResult<std::vector<std::size_t>> keep_rows(Connection& connection, const ViewQuery& query,
                                                const CallContext& context, ReadRows& rows) {
    std::vector<std::size_t> kept;
    if (query.mobile_filter) {
        // Only the mobile form reads the mirror and the plan.
        const EntityMap entities = TRY(read_entities(connection));
        const PlanMap plans = TRY(read_latest_plans(connection));
        for (std::size_t i = 0; i < rows.values.size(); ++i) {
            add_mobile_members(rows.values[i], entities, plans);
            if (mobile_match(rows.values[i], *query.mobile_filter, context)) kept.push_back(i);
        }
        return kept;
    }
    const PreparedGroups groups = prepare_groups(query);
    const std::string needle = lower_case_unicode(query.text);
    for (std::size_t i = 0; i < rows.values.size(); ++i) {
        if (desktop_match(rows.values[i], query, groups, needle, context)) kept.push_back(i);
    }
    return kept;
}

// The answer text of one kept row: its columns, the members the mobile form added, its group.
// `tail` is scratch space shared by the rows of one answer.
payload::JsonText finish_row(std::string text, const Row& value, const json& group,
                             payload::JsonWriter& tail) {
    tail.text().clear();
    for (Key key : kMobileMembers) {
        if (!value.has(key)) continue;
        tail.raw(',');
        tail.key(name_of(key));
        tail.value(value.get(key));
    }
    tail.raw(',');
    tail.key("group");
    tail.value(group);
    tail.raw('}');
    text.append(tail.text());
    return payload::JsonText{std::move(text)};
}

bool listed(const std::vector<json>& entries, std::string_view id) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const json& entry) { return text_member(entry, "id") == id; });
}

StoreResult<std::vector<std::string>> reference_warnings(Connection& connection,
                                                         std::string_view owner_id,
                                                         const ViewQuery& query) {
    const ViewCatalog catalog = TRY(read_view_catalog(connection, owner_id));
    std::set<std::string> warnings;
    const auto check = [&](bool project, std::string_view id) {
        if (listed(project ? catalog.projects : catalog.labels, id)) return;
        warnings.insert(std::string(project ? "项目" : "标签") + "引用已删除或不可用：" +
                        std::string(id));
    };
    for (const auto& group : query.groups) {
        for (const ViewCondition& condition : group) {
            if (condition.field == "label" || condition.field == "project") {
                check(condition.field == "project", condition.value);
            }
        }
    }
    if (query.project_id) check(true, *query.project_id);
    if (query.mobile_filter) {
        if (const std::string_view id = text_member(*query.mobile_filter, "projectId");
            !id.empty()) {
            check(true, id);
        }
    }
    return std::vector<std::string>(warnings.begin(), warnings.end());
}

StoreResult<ViewQueryResult> query_in(Connection& connection, std::string_view owner_id,
                                      const ViewQuery& query, TaskRead read) {
    std::string zone = TRY(read_workspace_zone(connection, owner_id));
    if (!is_time_zone_name(zone)) return fail(StoreError::user("工作空间时区无效"));
    const auto now = std::chrono::floor<std::chrono::seconds>(current_time());
    const CallContext context = context_for(zone, local_date_in_zone(zone, now));

    ReadRows rows = TRY(read_all_rows(connection, owner_id, query, read));
    const std::vector<std::size_t> kept = TRY(keep_rows(connection, query, context, rows));
    const ViewOrder order = choose_view_order(query.mobile_filter, query.sort);
    std::vector<std::size_t> positions;
    if (order.by_updated) {
        // The update order reads only the id and the update time.
        std::vector<json> sort_rows;
        sort_rows.reserve(kept.size());
        for (std::size_t i : kept) {
            json keys = json::object();
            for (Key key : {Key::id, Key::updated}) {
                if (rows.values[i].has(key))
                    keys[std::string(name_of(key))] = rows.values[i].get(key);
            }
            sort_rows.push_back(std::move(keys));
        }
        positions = view_row_order(sort_rows, order, context.zone);
    } else {
        const std::optional<Key> sort_member = key_of(view_sort_member(order.sort_field));
        std::vector<RowSortKey> keys;
        keys.reserve(kept.size());
        for (std::size_t i : kept) {
            keys.push_back(
                RowSortKey{view_sort_key(member(rows.values[i], sort_member), order.sort_field,
                                         order.has_mobile_filter, context.zone),
                           std::string(text_member(rows.values[i], Key::id))});
        }
        positions = order_by_sort_keys(keys);
    }
    const std::string grouping = query.mobile_filter
                                     ? std::string(text_member(*query.mobile_filter, "group"))
                                     : query.group_by;
    ViewQueryResult result;
    result.rows.reserve(kept.size());
    payload::JsonWriter tail;
    for (std::size_t position : positions) {
        const std::size_t row = kept[position];
        const Row& value = rows.values[row];
        result.rows.push_back(
            finish_row(std::move(rows.texts[row]), value, group_of(value, grouping), tail));
    }
    result.warnings = TRY(reference_warnings(connection, owner_id, query));
    result.today = context.today;
    result.time_zone = context.zone;
    return result;
}

}  // namespace

bool evaluate_view_condition(const json& row, const ViewCondition& condition,
                             std::string_view today, std::string_view zone) {
    return evaluate(Row::of(row), prepare_condition(condition), context_for(zone, today));
}

bool match_mobile_filter(const json& row, const json& filter, std::string_view today,
                         std::string_view zone) {
    return mobile_match(Row::of(row), filter, context_for(zone, today));
}

StoreResult<ViewQueryResult> query_view(OpenDatabase& database, const ViewQuery& query,
                                        TaskRead read) {
    if (auto refused = validate_view_query(query)) return fail(*refused);
    return with_connection(*database.pool, [&](Connection& connection) {
        return query_in(connection, database.owner_id, query, read);
    });
}
