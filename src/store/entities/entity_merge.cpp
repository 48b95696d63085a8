/*
 * Merges two changed forms of an entity's data against the base they came from, and keeps a
 * capture's paired members in step. merge_entity_fields settles each value by which side left the
 * base, and recurses through merge_members for objects; reviews take a detour that rebuilds their
 * body from the merged parts. When both sides changed a value differently, strict merging fails
 * and lenient merging keeps local, whereas merge_json_objects lets remote win.
 */
#include "store/entities/entity_merge.h"

#include <set>

#include "store/entities/entity_fields.h"
#include "store/json_values.h"

using payload::Json;
using payload::json_value_eq;

namespace {

constexpr const char* kReviewMembers[] = {"periodStart", "periodEnd", "achievements",
                                          "blockers",    "stopPause", "nextFocus"};

// An empty text is enough; a missing or null member is not.
bool has_review_members(const Json& side) {
    if (!side.is_object()) return false;
    for (const char* name : kReviewMembers) {
        auto found = side.find(name);
        if (found == side.end() || !found->is_string()) return false;
    }
    return true;
}

// Both sides carry the six structured members as texts and at least one carries a `body`.
bool review_rule_applies(const Json& local, const Json& remote) {
    return has_review_members(local) && has_review_members(remote) &&
           (local.contains("body") || remote.contains("body"));
}

// The body is derived text, so it is left out of the merge and written again from the merged
// members. Without a `body` on either side the review rule no longer matches, which keeps the
// nested call from coming back here.
StoreResult<Json> merge_review(const Json& base, const Json& local, const Json& remote,
                               bool strict) {
    auto merged = merge_entity_fields(strip_body_fields(base), strip_body_fields(local),
                                      strip_body_fields(remote), strict);
    if (!merged) return merged;
    // Each side's period may be valid while the merged one is not: a later start from local with
    // an earlier end from remote fails here, even when not strict.
    auto text = structured_review_text(*merged);
    if (!text) return tl::unexpected(text.error());
    if (!*text) return merged;
    (*merged)["body"] = **text;
    // An existing desktop part gets the same text, so the two bodies agree.
    auto desktop = merged->find("desktop");
    if (desktop != merged->end() && desktop->is_object()) (*desktop)["body"] = **text;
    return merged;
}

void collect_names(const Json& side, std::set<std::string>& names) {
    for (auto it = side.begin(); it != side.end(); ++it) names.insert(it.key());
}

// Missing members take part as null. One that both sides dropped disappears; one that local
// dropped while remote kept the base value stays as an explicit null.
StoreResult<Json> merge_members(const Json& base, const Json& local, const Json& remote,
                                bool strict) {
    std::set<std::string> names;
    collect_names(base, names);
    collect_names(local, names);
    collect_names(remote, names);
    Json result = Json::object();
    for (const auto& name : names) {
        auto merged = merge_entity_fields(json_member_or_null(base, name),
                                          json_member_or_null(local, name),
                                          json_member_or_null(remote, name), strict);
        if (!merged) return merged;
        // A null result stands only where one of the two sides still names the member.
        if (!merged->is_null() || local.contains(name) || remote.contains(name))
            result[name] = std::move(*merged);
    }
    return result;
}

// Empty texts, empty arrays and null count as "not set" for the resolution members.
bool is_unset(const Json& value) {
    return value.is_null() || (value.is_array() && value.empty()) ||
           (value.is_string() && value.get_ref<const std::string&>().empty());
}

// The status a capture's `state` stands for.
const char* capture_status_of_state(const Json& data) {
    return json_string_field(data, "state") == "processed" ? "clarified" : "inbox";
}

}  // namespace

// With base 1, local 1 and remote 2 the result is 2; with local 2 and remote 3 it is
// kMergeConflict when strict, else 2.
StoreResult<Json> merge_entity_fields(const Json& base, const Json& local, const Json& remote,
                                      bool strict) {
    if (json_value_eq(local, base)) return json_value_clone(remote);
    if (json_value_eq(remote, base) || json_value_eq(local, remote)) return json_value_clone(local);
    // Has to come before the member merge, where two differently rebuilt bodies would count as a
    // conflict.
    if (base.is_object() && review_rule_applies(local, remote))
        return merge_review(base, local, remote, strict);
    // Without an object as base there is nothing to compare member by member, so two differing
    // sides conflict as a whole.
    if (base.is_object() && local.is_object() && remote.is_object())
        return merge_members(base, local, remote, strict);
    if (strict) return tl::unexpected(StoreError::technical(kMergeConflict));
    return json_value_clone(local);
}

// Remote wins only where it left the base: base {a:1, b:1}, local {a:2, b:2} and remote {a:1, b:3}
// give {a:2, b:3}. A member remote dropped but local still has becomes null.
Json merge_json_objects(const Json& base, const Json& local, const Json& remote) {
    if (json_value_eq(remote, base)) return json_value_clone(local);
    if (!base.is_object() || !local.is_object() || !remote.is_object())
        return json_value_clone(remote);
    std::set<std::string> names;
    collect_names(local, names);
    collect_names(remote, names);
    Json result = Json::object();
    for (const auto& name : names)
        result[name] = merge_json_objects(json_member_or_null(base, name),
                                          json_member_or_null(local, name),
                                          json_member_or_null(remote, name));
    return result;
}

// Fills whichever of `status` and `state` is missing from the other; when both are present they
// stay, even if they disagree. With neither, status becomes "inbox" first and state then
// "pending".
Json capture_entity_fields(const Json& data) {
    Json result = json_value_clone(data);
    if (!result.is_object()) return result;
    result.erase("desktop");
    if (!result.contains("status")) result["status"] = capture_status_of_state(result);
    if (!result.contains("state"))
        result["state"] = json_string_field(result, "status") == "clarified" ? "processed"
                                                                             : "pending";
    if (!result.contains("outputs")) result["outputs"] = Json::array();
    // Unset members are removed, so an empty value and an absent one end in the same form.
    for (const char* name : {"resolutionId", "lastOutputs"}) {
        auto found = result.find(name);
        if (found != result.end() && is_unset(*found)) result.erase(found);
    }
    return result;
}

// Sets the time only inside a desktop object that already exists; any other record comes back as
// an unchanged copy.
Json set_capture_desktop_created_at(const Json& record, std::string_view created_at) {
    Json result = json_value_clone(record);
    if (!result.is_object() || json_string_field(result, "kind") != "capture") return result;
    auto data = result.find("data");
    if (data == result.end() || !data->is_object()) return result;
    auto desktop = data->find("desktop");
    if (desktop == data->end() || !desktop->is_object()) return result;
    (*desktop)["created_at"] = std::string(created_at);
    return result;
}

// Service data that names `state` but no `status` says nothing about the status, so a merged one
// may lag behind: state "processed" beside status "inbox" becomes "clarified". A status is never
// added where the merged form has none.
Json capture_status_following_state(const Json& merged_form, const Json& service_data) {
    Json result = json_value_clone(merged_form);
    if (json_string_field(result, "kind") != "capture" || !service_data.is_object() ||
        !service_data.contains("state") || service_data.contains("status"))
        return result;
    auto data = result.find("data");
    if (data == result.end() || !data->is_object() || !data->contains("status")) return result;
    (*data)["status"] = capture_status_of_state(*data);
    return result;
}
