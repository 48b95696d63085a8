/*
 * Compares a query's texts with fixed lists of names and its numbers with fixed ranges, and stops
 * at the first mismatch. validate_view_query is the entry: it checks the mobile filter when there
 * is one, then the overall shape, the project, the status, and last the conditions group by group.
 * The small predicates above it answer yes or no, and it turns a no into a user sentence. A
 * (field, operator) pair admitted here also needs an entry in the task statement compiler's
 * fragment table, or the query passes this check and then fails to compile.
 */
#include "store/views/view_query_check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <string>
#include <string_view>

#include "store/validation.h"
#include "time/calendar_date.h"

namespace {

using Names = std::initializer_list<std::string_view>;

// Counted in bytes, not characters: Chinese text in UTF-8, at three bytes a character, fits up to
// 666 characters.
constexpr std::size_t kTextBytes = 2000;
// The user sentences spell out both limits in words, so changing a number here means changing its
// sentence too.
constexpr std::size_t kMaxGroups = 3;
constexpr std::size_t kMaxConditions = 12;

constexpr std::string_view kStructure = "筛选结构无效（最多三个 OR 组）";
constexpr std::string_view kCondition = "不支持的筛选条件；仅接受结构化字段、操作符与值";

bool one_of(std::string_view value, Names names) {
    return std::find(names.begin(), names.end(), value) != names.end();
}

// A decimal integer with an optional sign, within [low, high].
bool integer_within(std::string_view text, long long low, long long high) {
    // from_chars takes a minus sign but no plus, so one plus is dropped by hand. The parse must
    // also end at the last character: "+3" gives 3, while "3x", "3.5" and a lone "+" are refused,
    // and a number too large for long long comes back as an error.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low &&
           value <= high;
}

bool is_flag(std::string_view text) { return text == "true" || text == "false"; }

// "plan", "deadline" and "followUp": a date comparison, or a window that takes no value.
bool date_condition_ok(const ViewCondition& c) {
    if (one_of(c.op, {"eq", "lte", "gte"})) return parse_iso_date(c.value).has_value();
    return one_of(c.op, {"due", "empty", "present", "thisWeek"}) && c.value.empty();
}

// A field without a line here falls to the final false. For priority, "lte" with "4" passes, "lte"
// with "5" is out of range, and "gte" is refused for its operator.
bool condition_ok(const ViewCondition& c) {
    const std::string_view field = c.field;
    if (one_of(field, {"plan", "deadline", "followUp"})) return date_condition_ok(c);
    if (one_of(field, {"label", "project"})) return c.op == "eq" && is_identifier_text(c.value);
    if (field == "status") {
        return c.op == "eq" && one_of(c.value, {"todo", "in_progress", "waiting", "blocked",
                                                "completed", "cancelled"});
    }
    if (field == "priority") return one_of(c.op, {"eq", "lte"}) && integer_within(c.value, 1, 4);
    if (field == "estimate") {
        return one_of(c.op, {"eq", "lte", "gte"}) && integer_within(c.value, 1, 1440);
    }
    if (one_of(field, {"nextAction", "independent", "projectActive", "unblocked"})) {
        return c.op == "eq" && is_flag(c.value);
    }
    return false;
}

// A member's text, or the empty text when it is missing or not text.
std::string_view member_text(const payload::Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return {};
    // The view points into the JSON object's own string, so it is valid only while that object
    // lives unchanged.
    return found->get_ref<const std::string&>();
}

// `permitted` does not own its names. Entries written directly in the static table keep their
// lists alive as long as the table; one assigned from a temporary list would dangle.
struct MobileKey {
    std::string_view key;
    Names permitted;
};

std::optional<StoreError> check_mobile_filter(const payload::Json& filter) {
    if (!filter.is_object() || member_text(filter, "query").size() > kTextBytes) {
        return StoreError::user("手机视图筛选无效");
    }
    // Checked in this order, so the first unsupported key is the one named.
    static const std::array<MobileKey, 8> keys = {{
        {"kind", {"task", "project", "record", "habit", "strategy", "decision", "review"}},
        {"status",
         {"todo", "in_progress", "waiting", "blocked", "completed", "cancelled", "active", "paused",
          "draft", "archived"}},
        {"mode", {"and", "or"}},
        {"priority", {"0", "1", "2", "3"}},
        {"due", {"overdue", "today", "week"}},
        {"sort", {"title", "priority", "due", "updated"}},
        {"group", {"none", "kind", "project", "status"}},
        {"preset", {"unplanned", "focus", "small", "waiting", "week"}},
    }};
    for (const MobileKey& entry : keys) {
        const std::string_view value = member_text(filter, entry.key);
        // An absent key reads as the empty text, which means "not set" and is accepted.
        if (!value.empty() && !one_of(value, entry.permitted)) {
            return StoreError::user("手机视图不支持筛选字段 " + std::string(entry.key));
        }
    }
    const std::string_view project = member_text(filter, "projectId");
    if (!project.empty() && !is_identifier_text(project)) {
        return StoreError::user("手机视图项目引用无效");
    }
    return std::nullopt;
}

bool structure_ok(const ViewQuery& query) {
    return query.text.size() <= kTextBytes &&
           one_of(query.entity_type, {"all", "task", "project", "record", "habit"}) &&
           one_of(query.sort, {"plan", "title", "created", "priority", "deadline", "followUp"}) &&
           one_of(query.group_by, {"none", "type", "status", "project", "priority"}) &&
           query.groups.size() <= kMaxGroups;
}

}  // namespace

std::optional<StoreError> validate_view_query(const ViewQuery& query) {
    // A JSON null counts as no filter. A filter that passes does not end the check: the desktop
    // fields are still examined.
    if (query.mobile_filter && !query.mobile_filter->is_null()) {
        if (auto refused = check_mobile_filter(*query.mobile_filter)) return refused;
    }
    if (!structure_ok(query)) return StoreError::user(kStructure);
    if (query.project_id && !is_identifier_text(*query.project_id)) {
        return StoreError::user("项目引用无效");
    }
    // Wider than the status condition in a group, which does not take draft, active or paused. An
    // unset status is fine, but a set, empty one is refused.
    if (query.status &&
        !one_of(*query.status, {"todo", "in_progress", "waiting", "blocked", "completed",
                                "cancelled", "draft", "active", "paused"})) {
        return StoreError::user("状态无效");
    }
    for (const auto& group : query.groups) {
        // The task compiler relies on this: an empty group would become "()", which is not valid
        // SQL.
        if (group.empty() || group.size() > kMaxConditions) {
            return StoreError::user("每个 AND 组需要一至十二个条件");
        }
        for (const ViewCondition& condition : group) {
            if (!condition_ok(condition)) return StoreError::user(kCondition);
        }
    }
    return std::nullopt;
}
