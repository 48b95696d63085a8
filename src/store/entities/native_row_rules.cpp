/*
 * Builds the working row of a kind in two passes: the member map copies the entity's members into
 * columns, then the kind's own code corrects or derives columns from the result. apply_kind_rules
 * picks the kind, and the order matters because later rules read what the map left in the row.
 * Task dates weigh three versions of a value against each other: the working row, the local row
 * and the mirrored data. The record, recurrence and view rules can refuse an entity, and the row
 * is then only partly filled. convert_view_filter also stands alone as a check of a synced filter.
 */
#include "store/entities/native_row_rules.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "payload/json_value.h"
#include "payload/payload.h"
#include "store/entities/entity_fields.h"
#include "store/entities/entity_kinds.h"
#include "store/entities/native_row_convert.h"
#include "store/entity_identity/json_fields.h"
#include "store/entity_identity/native_rows.h"
#include "store/json_values.h"
#include "store/reviews/review_rows.h"
#include "store/views/view_payloads.h"
#include "store/views/view_query_check.h"

namespace {
using nlohmann::json;

constexpr const char* kSelectOwnerZone =
    "SELECT time_zone FROM workspace_settings WHERE owner_id=?";
constexpr const char* kSelectMirroredData = "SELECT data FROM lan_entities WHERE id=?";

// An interval above this refuses the whole recurrence.
constexpr std::int64_t kLongestInterval = 3650;
// The `interval_days` column stops here, while `interval_days_extended` keeps the full number.
constexpr std::int64_t kStoredIntervalCap = 366;

template <class Pairs>
void map_members(json& row, const json& data, const Pairs& pairs) {
    copy_present_json_fields(row, data, std::span<const MemberPair>(pairs.data(), pairs.size()));
}

// Tells an absent member from one sent as null: null counts as present. The rules rely on this to
// leave a column alone when the peer did not mention it.
bool has_member(const json& object, const std::string& name) {
    return object.is_object() && object.contains(name);
}

// True for the boolean false alone. A missing, null or non-boolean value is not false, so switches
// tested with this are on by default.
bool is_false(const json& value) { return value.is_boolean() && !value.get<bool>(); }

bool is_nonempty_text(const json& value) {
    return value.is_string() && !value.get_ref<const std::string&>().empty();
}

bool is_text(const json& value, std::string_view text) {
    return value.is_string() && value.get_ref<const std::string&>() == text;
}

// Gives the integers 1 and 0, not JSON booleans.
json flag(bool value) { return value ? 1 : 0; }

// An owner without a settings row gets the default zone; a failed read is passed on as an error.
StoreResult<std::string> owner_zone(Connection& connection, std::string_view owner_id) {
    auto statement = TRY(connection.prepare(kSelectOwnerZone));
    statement.bind(1, owner_id);
    if (!TRY(statement.step())) return std::string(kDefaultEntityZone);
    return statement.text(0);
}

// The data of the version last applied or exported; none without a mirror row or when its text
// does not parse.
StoreResult<std::optional<json>> mirrored_data(Connection& connection, std::string_view id) {
    auto statement = TRY(connection.prepare(kSelectMirroredData));
    statement.bind(1, id);
    if (!TRY(statement.step())) return std::optional<json>{};
    auto text = TRY(statement.optional_text(0));
    if (!text) return std::optional<json>{};
    auto parsed = payload::parse_json_text(*text);
    if (!parsed) return std::optional<json>{};
    return std::optional<json>{std::move(*parsed)};
}

// One task date: a stored time value stays as long as its date is the date the peer sends, so an
// instant set here survives a peer that knows only dates. `zone` is the owner's zone and
// `previous` the mirrored data, read once for all dates of a task.
void reconcile_task_date(const KindRuleInput& input, json& row, const std::string& member,
                         const std::string& column, const std::string& zone,
                         const std::optional<json>& previous) {
    const json& data = input.entity.data;
    // A member the peer left out says nothing about the date, so the column stays as it is.
    if (!has_member(data, member)) return;
    const json& incoming = data[member];
    // `own` comes from the working row, which the entity may have brought along; `local` comes
    // from the row stored here. The two can differ.
    json own = parse_json_text_member(json_member_or_null(row, column));
    json local = input.current ? parse_json_text_member(json_member_or_null(*input.current, column))
                               : json(nullptr);
    auto own_date_is_incoming = [&] {
        return payload::json_value_eq(time_value_local_date(own, zone), incoming);
    };

    // The peer changed the stored value itself: its value stands while its date is the date sent.
    const json& desktop = json_member_or_null(data, "desktop");
    // Needs a mirror to compare with: the desktop value must differ from the mirrored one, which
    // shows that the peer edited it. This goes before the local instant is considered, or that
    // would overwrite the peer's edit.
    if (has_member(desktop, column) && previous &&
        !payload::json_value_eq(
            json_member_or_null(json_member_or_null(*previous, "desktop"), column),
            desktop[column]) &&
        own_date_is_incoming())
        return;
    // The peer sends the same date as last time, so it did not touch it. The local instant is put
    // back even when its own date differs from the one sent, which keeps a local edit not yet
    // exported.
    if (is_text(json_member_or_null(local, "kind"), "instant") && previous &&
        payload::json_value_eq(json_member_or_null(*previous, member), incoming)) {
        row[column] = json_value_clone(json_member_or_null(*input.current, column));
        return;
    }
    // Without a mirror, a null date cannot be told from a peer that does not know the instant, so
    // the instant is kept.
    if (!previous && incoming.is_null() && is_text(json_member_or_null(own, "kind"), "instant"))
        return;
    if (own_date_is_incoming()) return;
    // The date really changed, so any time of day is dropped: "2031-05-04" is stored as the text
    // {"date":"2031-05-04","kind":"date"}. Null, an empty text or a value that is no text clears
    // the column.
    row[column] = is_nonempty_text(incoming)
                      ? json(compact_json(json{{"date", incoming}, {"kind", "date"}}))
                      : json(nullptr);
    return;
}

// An instant deadline is repeated in `deadline` and `deadline_time_zone`; any other value clears
// both.
void derive_deadline(json& row) {
    json value = parse_json_text_member(json_member_or_null(row, "deadline_value"));
    bool instant = is_text(json_member_or_null(value, "kind"), "instant");
    row["deadline"] =
        instant ? json_value_clone(json_member_or_null(value, "atUtc")) : json(nullptr);
    row["deadline_time_zone"] =
        instant ? json_value_clone(json_member_or_null(value, "displayTimezone")) : json(nullptr);
}

StoreResult<void> task_rules(const KindRuleInput& input, json& row) {
    const json& data = input.entity.data;
    map_members(row, data, kTaskPairs);
    if (!row.contains("source")) row["source"] = "temporary";
    std::int64_t priority = json_i64_field(data, "priority");
    // 1 and 2 stay, 3 and above become 3, and zero or less becomes 4: a priority of 7 is stored as
    // 3, and 0 as 4.
    row["priority_level"] = priority == 1 || priority == 2 ? priority : priority >= 3 ? 3 : 4;
    // A waiting task keeps the status "todo" with the flag set.
    bool status_waiting = json_string_field(data, "status") == "waiting";
    const json& waiting = json_member_or_null(data, "waiting");
    // Set from the data each time, so an entity that sends neither `waiting` as true nor the
    // status "waiting" clears the flag.
    row["waiting"] = flag((waiting.is_boolean() && waiting.get<bool>()) || status_waiting);
    if (status_waiting) row["status"] = "todo";
    const bool dated = std::any_of(kTaskDatePairs.begin(), kTaskDatePairs.end(),
                                   [&](const auto& pair) { return has_member(data, std::string(pair.first));
                                   });
    // The zone and the mirror cost a query each and are read only when at least one date member
    // was sent.
    if (dated) {
        const std::string zone = TRY(owner_zone(input.connection, input.owner_id));
        const auto previous = TRY(mirrored_data(input.connection, input.entity.id));
        for (const auto& [member, column] : kTaskDatePairs)
            reconcile_task_date(input, row, std::string(member), std::string(column), zone,
                                previous);
    }
    // Comes after the loop, so both derived columns follow `deadline_value` as the date rules
    // leave it.
    if (has_member(data, "dueDate")) derive_deadline(row);
    return {};
}

void project_rules(const json& data, json& row) {
    map_members(row, data, kProjectPairs);
    std::string status = json_string_field(data, "status");
    // A cancelled project is stored as "completed" with this flag set; the flag alone tells it
    // from one that was finished.
    row["canceled"] = flag(status == "cancelled");
    if (status == "active") {
        // A local pause or draft is no state a peer knows; "active" from it keeps it.
        const json& local = json_member_or_null(row, "status");
        bool kept = is_text(local, "active") || is_text(local, "paused") || is_text(local, "draft");
        if (!kept) row["status"] = "active";
    } else {
        // Any status other than the three known ones is stored as "active".
        row["status"] = status == "completed" || status == "cancelled" ? "completed" : "active";
    }
    if (!row.contains("priority")) row["priority"] = 0;
    if (!row.contains("outcome")) row["outcome"] = "";
}

void capture_rules(const Entity& entity, json& row) {
    map_members(row, entity.data, kCapturePairs);
    // Without a status the state stays as it was. With one, "clarified" gives "processed" and
    // every other value "pending".
    if (has_member(entity.data, "status"))
        row["state"] =
            json_string_field(entity.data, "status") == "clarified" ? "processed" : "pending";
    row["sync_deleted"] = flag(entity.deleted);
}

// May return a view of its argument, so the result must not outlive the kind passed in.
std::string_view record_type_of_kind(std::string_view kind) {
    if (kind == "review" || kind == "decision") return kind;
    return "note";
}

// A record that backs a weekly review changes its body only through the six structured members,
// and its body is always the text built from them.
StoreResult<void> record_rules(const KindRuleInput& input, json& row) {
    const Entity& entity = input.entity;
    map_members(row, entity.data, kRecordPairs);
    if (!json_member_or_null(row, "record_type").is_string())
        row["record_type"] = record_type_of_kind(entity.kind);
    if (!row.contains("title")) row["title"] = "";
    if (!row.contains("body")) row["body"] = "";
    // With structured members present the body is derived from them. A body sent as well must
    // match that text exactly; a missing one is filled in.
    if (auto built = TRY(structured_review_text(entity.data))) {
        if (has_member(entity.data, "body") && !is_text(entity.data["body"], *built))
            return fail(StoreError::technical(kReviewBodyMismatch));
        row["body"] = std::move(*built);
        row["record_type"] = "review";
        return {};
    }
    // No structured members came, but the record may still back a stored review. The review's text
    // is rebuilt from its own columns and compared with the row, so a plain edit of the body or
    // type is refused.
    auto reviews =
        TRY(read_native_rows_matching(input.connection, "weekly_reviews",
                                      std::array<ColumnValue, 1>{{{"record_id", entity.id}}}));
    auto review = find_row_by_record_id(std::move(reviews), entity.id);
    if (!review) return {};
    json members = json::object();
    copy_json_fields(members, *review, std::span<const MemberPair>(kReviewPairs));
    auto stored = TRY(structured_review_text(members));
    if (!stored) return {};
    if (!is_text(json_member_or_null(row, "body"), *stored) ||
        !is_text(json_member_or_null(row, "record_type"), "review"))
        return fail(StoreError::technical(kReviewNeedsStructuredEdit));
    return {};
}

// Entity weekdays (Sunday 0) as stored ones (Sunday 7), without a range check.
json stored_weekdays(const json& data) {
    json days = json::array();
    const json& incoming = json_member_or_null(data, "weekdays");
    // Only the frequency "weekdays" has a day list; any other stores an empty array.
    if (json_string_field(data, "frequency") != "weekdays" || !incoming.is_array()) return days;
    for (const json& day : incoming) {
        auto number = json_integer_view(day);
        // 0 becomes 7, 3 stays 3, and an entry that is no integer becomes 1.
        days.push_back(number ? (*number == 0 ? 7 : *number) : 1);
    }
    return days;
}

// A non-empty rule history decides alone, and one entry not marked inactive is enough:
// [{"active":false},{}] is enabled. Without a history, neither `enabled` nor `active` may be
// false. A deleted recurrence is always off.
bool recurrence_enabled(const Entity& entity) {
    if (entity.deleted) return false;
    const json& history = json_member_or_null(entity.data, "ruleHistory");
    if (history.is_array() && !history.empty()) {
        return std::any_of(history.begin(), history.end(), [](const json& entry) {
            return !is_false(json_member_or_null(entry, "active"));
        });
    }
    return !is_false(json_member_or_null(entity.data, "enabled")) &&
           !is_false(json_member_or_null(entity.data, "active"));
}

StoreResult<void> recurrence_rules(const Entity& entity, json& row) {
    const json& data = entity.data;
    map_members(row, data, kRecurrencePairs);
    std::int64_t interval = json_i64_field(data, "interval");
    if (interval > kLongestInterval) return fail(StoreError::technical(kIntervalOutOfRange));
    // Zero and negative intervals count as 1. An interval of 500 is then stored as 500 in the
    // extended column and 366 in the plain one.
    interval = std::max<std::int64_t>(interval, 1);
    row["interval_days_extended"] = interval;
    row["interval_days"] = std::min(interval, kStoredIntervalCap);
    row["weekdays"] = compact_json(stored_weekdays(data));
    row["enabled"] = flag(recurrence_enabled(entity));
    const json& zone = json_member_or_null(data, "timeZone");
    row["time_zone"] = zone.is_string() ? zone : json(kDefaultEntityZone);
    return {};
}

StoreResult<void> view_rules(const json& data, json& row) {
    map_members(row, data, kViewPairs);
    row["query_json"] = compact_json(TRY(convert_view_filter(data)));
    const json& followed = json_member_or_null(data, "followed");
    // Anything but a boolean leaves the local choice as it is.
    if (followed.is_boolean()) row["is_followed"] = flag(followed.get<bool>());
    return {};
}

// The mobile filter members with their defaults, in the order they are taken from the data.
json default_mobile_filter(const json& data) {
    static const std::array<std::pair<const char*, json>, 11> kMembers = {{
        {"query", ""},
        {"kind", ""},
        {"status", ""},
        {"projectId", ""},
        {"mode", "and"},
        {"includeArchived", false},
        {"priority", ""},
        {"due", ""},
        {"sort", "updated"},
        {"group", "kind"},
        {"preset", ""},
    }};
    json filter = json::object();
    for (const auto& [name, fallback] : kMembers) {
        const json& given = json_member_or_null(data, name);
        // Presence decides, not the value: a member sent as null stays null and does not take the
        // default.
        filter[name] = has_member(data, name) ? json_value_clone(given) : fallback;
    }
    return filter;
}

}  // namespace

StoreResult<json> convert_view_filter(const json& data) {
    json query;
    // `nativeQuery` wins over `query`. A `query` that is a plain text is no object, so it falls
    // through to the default and ends up in `mobileFilter`: {"query":"milk"} gives an empty `text`
    // and the mobile query "milk".
    if (const json& native = json_member_or_null(data, "nativeQuery"); native.is_object()) {
        query = json_value_clone(native);
    } else if (const json& given = json_member_or_null(data, "query"); given.is_object()) {
        query = json_value_clone(given);
    } else {
        query = json{{"text", ""},
                     {"entityType", "all"},
                     {"projectId", nullptr},
                     {"status", nullptr},
                     {"includeArchived", true},
                     {"groups", json::array()},
                     {"sort", "title"},
                     {"groupBy", "none"},
                     {"mobileFilter", default_mobile_filter(data)}};
    }
    // Decoding serves only as the check. The JSON itself is returned, not the decoded form written
    // out again.
    auto decoded = payload::decode_value<ViewQuery>(query);
    if (!decoded) return fail(StoreError::technical(kInvalidSyncedViewFilter));
    if (auto refused = validate_view_query(*decoded)) return fail(std::move(*refused));
    return query;
}

StoreResult<void> apply_kind_rules(const KindRuleInput& input, json& row) {
    const Entity& entity = input.entity;
    const std::string& kind = entity.kind;
    // The first four branches return the result of rules that can fail; the kinds below them only
    // fill columns and always succeed.
    if (kind == "task") return task_rules(input, row);
    if (is_record_family(kind)) return record_rules(input, row);
    if (kind == "recurrence") return recurrence_rules(entity, row);
    if (kind == "view") return view_rules(entity.data, row);
    if (kind == "project") {
        project_rules(entity.data, row);
    } else if (kind == "capture") {
        capture_rules(entity, row);
    } else if (kind == "habit") {
        map_members(row, entity.data, kHabitPairs);
    } else if (kind == "section") {
        map_members(row, entity.data, kSectionPairs);
    } else if (kind == "settings") {
        map_members(row, entity.data, kSettingsPairs);
    }
    return {};
}
