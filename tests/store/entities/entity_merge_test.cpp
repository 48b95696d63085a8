/*
 * Checks the merging of a base, a local and a remote JSON value, and the capture adjustments that
 * go with it. merge_entity_fields runs strict, where a conflict is an error, or lenient, where the
 * local side wins; merge_json_objects cannot fail and lets the remote side win. Weekly reviews get
 * an extra step after the merge, which writes the body anew from the merged members. The capture
 * tests cover how state and status are completed from each other and when a record is left alone.
 * Results are compared mostly as compact text, so null and absent members stay distinct.
 */
#include "store/entities/entity_merge.h"

#include <gtest/gtest.h>

#include "store/entities/entity_fields.h"
#include "store/json_values.h"

namespace {

using nlohmann::json;

// "fails: <text>" or the compact result text.
std::string merged(const char* base, const char* local, const char* remote, bool strict) {
    auto result =
        merge_entity_fields(json::parse(base), json::parse(local), json::parse(remote), strict);
    return result ? compact_json(*result) : "fails: " + result.error().text();
}

// A member changed on one side only takes that side's value; one changed on both sides to
// different values is a conflict. With a and b both 1, a local a of 2 and a remote b of 2 merge to
// 2 and 2 in both modes.
TEST(EntityMerge, ThreeWayMergeTable) {
    const std::string conflict = std::string("fails: ") + kMergeConflict;
    // One merge with its expected text in each mode. The two texts differ only in rows where the
    // strict merge reports a conflict.
    struct Case {
        const char *base, *local, *remote;
        std::string strict, lenient;
    };
    // Arrays are compared as one value. From [1,2], a local [9,2] and a remote [1,9] touch
    // different elements and still conflict, and the lenient result is the local array, not [9,9].
    const Case cases[] = {
        {R"({"a":"x"})", R"({"a":"y"})", R"({"a":"z"})", conflict, R"({"a":"y"})"},
        {R"({"a":1,"b":1})", R"({"a":2,"b":1})", R"({"a":1,"b":2})", R"({"a":2,"b":2})",
         R"({"a":2,"b":2})"},
        // 1 and 1.0 differ, so the local side changed the member.
        {R"({"a":1})", R"({"a":1.0})", R"({"a":1})", R"({"a":1.0})", R"({"a":1.0})"},
        {R"({"a":[1,2]})", R"({"a":[9,2]})", R"({"a":[1,9]})", conflict, R"({"a":[9,2]})"},
        // Removed on one side, unchanged on the other: present as null.
        {R"({"a":1,"b":1})", R"({"b":1})", R"({"a":1,"b":2})", R"({"a":null,"b":2})",
         R"({"a":null,"b":2})"},
        // Removed on one side, changed on the other.
        {R"({"a":1})", "{}", R"({"a":2})", conflict, R"({"a":null})"},
        {R"({"a":1})", R"({"a":3})", "{}", conflict, R"({"a":3})"},
        // Removed on both sides: absent.
        {R"({"a":1,"b":1})", R"({"b":2})", R"({"b":1,"c":3})", R"({"b":2,"c":3})",
         R"({"b":2,"c":3})"},
        // Added on both sides as different objects without an object base: one conflict.
        {"null", R"({"n":{"x":1}})", R"({"n":{"x":2}})", conflict, R"({"n":{"x":1}})"},
        {R"({"n":1})", R"({"n":{"x":1}})", R"({"n":{"x":2}})", conflict, R"({"n":{"x":1}})"},
        // Nested objects merge member-wise.
        {R"({"n":{"x":1,"y":1}})", R"({"n":{"x":2,"y":1}})", R"({"n":{"x":1,"y":2}})",
         R"({"n":{"x":2,"y":2}})", R"({"n":{"x":2,"y":2}})"},
        // Local unchanged: the remote whole, whatever its kind; both equal: the local.
        {R"({"a":1})", R"({"a":1})", "[3]", "[3]", "[3]"},
        {R"({"a":1})", R"({"a":1})", "null", "null", "null"},
        {R"({"a":1})", R"({"a":5})", R"({"a":5})", R"({"a":5})", R"({"a":5})"},
        {R"({"a":1})", R"("t")", R"({"a":1})", R"("t")", R"("t")"},
        // A kind change on one side only takes the changed value.
        {R"({"a":"t","b":1})", R"({"a":7,"b":1})", R"({"a":"t","b":2})", R"({"a":7,"b":2})",
         R"({"a":7,"b":2})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(merged(c.base, c.local, c.remote, true), c.strict)
            << c.base << " " << c.local << " " << c.remote;
        EXPECT_EQ(merged(c.base, c.local, c.remote, false), c.lenient)
            << c.base << " " << c.local << " " << c.remote;
    }
}

TEST(EntityMerge, FirstConflictStopsTheWalkWithNothingPartial) {
    // "a" merges, "b" conflicts deep inside, "c" would merge: the whole call fails.
    EXPECT_EQ(merged(R"({"a":1,"b":{"x":{"y":1}},"c":1})", R"({"a":2,"b":{"x":{"y":2}},"c":1})",
                     R"({"a":1,"b":{"x":{"y":3}},"c":2})", true),
              std::string("fails: ") + kMergeConflict);
}

// Builds the six members that make a structured review. It has no body, so a test that needs the
// body rule adds one itself.
json review(const char* start, const char* end, const char* achievements) {
    return json{{"periodStart", start}, {"periodEnd", end},  {"achievements", achievements},
                {"blockers", "B"},      {"stopPause", "S"}, {"nextFocus", "N"}};
}

// The text a merged body must equal. It is usable only for complete data with a valid period,
// since neither the result nor the optional in it is checked. An existing body has no influence on
// it.
std::string review_text(const json& data) { return structured_review_text(data)->value(); }

// Both sides edit the body differently, which would be a strict conflict for any other member.
// Here the body is derived from the six members, so both edits are dropped and the strict merge
// succeeds.
TEST(EntityMerge, WeeklyReviewBodyFollowsTheMergedMembers) {
    json base = review("2024-03-04", "2024-03-10", "A");
    base["body"] = "old";
    // The desktop part carries a second copy of the body. It must follow the new text too, while
    // its other members, here k, are merged as usual.
    base["desktop"] = {{"body", "old"}, {"k", 1}};
    json local = base;
    local["body"] = "local edit";
    local["desktop"]["body"] = "local edit";
    json remote = base;
    remote["body"] = "remote edit";
    for (bool strict : {true, false}) {
        auto result = merge_entity_fields(base, local, remote, strict);
        ASSERT_TRUE(result.has_value()) << result.error().text();
        // No side changed one of the six members, so the expected text is that of the base, and
        // neither "old" nor an edit survives.
        EXPECT_EQ((*result)["body"], review_text(base));
        EXPECT_EQ((*result)["desktop"], (json{{"body", review_text(base)}, {"k", 1}}));
    }

    // The period's start changed on one side, its end on the other.
    json later_start = base;
    // Each side moves a different end of the period, so there is no conflict. The body must name
    // the combined period, 2024-03-05 to 2024-03-12, which neither side had.
    later_start["periodStart"] = "2024-03-05";
    json later_end = base;
    later_end["periodEnd"] = "2024-03-12";
    later_end["body"] = "x";
    auto both = merge_entity_fields(base, later_start, later_end, true);
    ASSERT_TRUE(both.has_value()) << both.error().text();
    EXPECT_EQ((*both)["periodStart"], "2024-03-05");
    EXPECT_EQ((*both)["periodEnd"], "2024-03-12");
    EXPECT_EQ((*both)["body"], review_text(review("2024-03-05", "2024-03-12", "A")));

    // A merged period starting after its end fails in both modes.
    json start_after = base;
    // Each side is valid alone: 03-09 to 03-10 locally and 03-04 to 03-08 remotely. Merged member
    // by member they give 03-09 to 03-08. The lenient mode settles conflicts only, so the period
    // error comes out in both modes.
    start_after["periodStart"] = "2024-03-09";
    json end_before = base;
    end_before["periodEnd"] = "2024-03-08";
    end_before["body"] = "y";
    for (bool strict : {true, false}) {
        auto invalid = merge_entity_fields(base, start_after, end_before, strict);
        ASSERT_FALSE(invalid.has_value());
        EXPECT_EQ(invalid.error().text(), "回顾期间无效");
    }
}

// The body is derived only if the members are complete and a body exists; otherwise the plain
// merge rules apply.
TEST(EntityMerge, WeeklyReviewRuleNeedsAllMembersAndABody) {
    json base = review("2024-03-04", "2024-03-10", "A");
    base["body"] = "old";
    json local = base;
    local["body"] = "l";
    json remote = base;
    remote["body"] = "r";
    // One missing member on one side is enough to turn the rule off, even though the base and the
    // local side are complete.
    remote.erase("nextFocus");
    // One side lacks a member: the bodies merge like any member and conflict.
    EXPECT_FALSE(merge_entity_fields(base, local, remote, true).has_value());
    json lenient = *merge_entity_fields(base, local, remote, false);
    EXPECT_EQ(lenient["body"], "l");

    // Neither side has a body: no body is added.
    json plain = review("2024-03-04", "2024-03-10", "A");
    // The sides change different texts, so the members merge without conflict. The result must not
    // gain a body that no input had.
    json plain_local = plain;
    plain_local["achievements"] = "A2";
    json plain_remote = plain;
    plain_remote["blockers"] = "B2";
    json result = *merge_entity_fields(plain, plain_local, plain_remote, true);
    EXPECT_FALSE(result.contains("body"));
    EXPECT_EQ(result["achievements"], "A2");
    EXPECT_EQ(result["blockers"], "B2");
}

// This merge has the opposite preference of the lenient one: where both sides changed a member,
// the remote value is taken. It returns the value directly, with no error to check.
TEST(EntityMerge, RebaseTakesTheRemoteWhereItChanged) {
    auto rebase = [](const char* base, const char* local, const char* remote) {
        return compact_json(
            merge_json_objects(json::parse(base), json::parse(local), json::parse(remote)));
    };
    // A member removed remotely and unchanged locally is left as null, like a one-sided removal in
    // merge_entity_fields.
    EXPECT_EQ(rebase(R"({"a":1,"b":1})", R"({"a":1,"b":1})", R"({"b":1})"), R"({"a":null,"b":1})");
    EXPECT_EQ(rebase(R"({"a":1})", R"({"a":1,"l":2})", R"({"a":3})"), R"({"a":3,"l":2})");
    // The remote equals the base, so the local value is taken whole, even though it is an array
    // and not an object.
    EXPECT_EQ(rebase(R"({"a":1})", R"([1,2])", R"({"a":1})"), "[1,2]");
    // "gone" was removed on both sides and is therefore absent rather than null, while "a" changed
    // on both sides and takes the remote 3.
    EXPECT_EQ(rebase(R"({"a":1,"gone":1})", R"({"a":2})", R"({"a":3})"), R"({"a":3})");
    // Both changed: the remote wins without conflict, nested too.
    EXPECT_EQ(rebase(R"({"n":{"x":1,"y":1}})", R"({"n":{"x":2,"y":2}})", R"({"n":{"x":3,"y":1}})"),
              R"({"n":{"x":3,"y":2}})");
    EXPECT_EQ(rebase("null", R"({"a":1})", R"({"a":2})"), R"({"a":2})");
}

// State and status complete each other: processed goes with clarified, pending with inbox. Values
// already given are kept even if they disagree, such as pending beside clarified, or a state of 7.
// Missing outputs become an empty list, but a null there stays. The desktop part is dropped, and
// resolutionId and lastOutputs remain only when they hold something, so both spellings of
// "nothing" compare equal.
TEST(EntityMerge, CaptureFieldsAsCompared) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"state":"processed"})", R"({"outputs":[],"state":"processed","status":"clarified"})"},
        {R"({"status":"clarified"})", R"({"outputs":[],"state":"processed","status":"clarified"})"},
        {"{}", R"({"outputs":[],"state":"pending","status":"inbox"})"},
        {R"({"state":7})", R"({"outputs":[],"state":7,"status":"inbox"})"},
        {R"({"state":"pending","status":"clarified","outputs":null})",
         R"({"outputs":null,"state":"pending","status":"clarified"})"},
        {R"({"desktop":{"a":1},"resolutionId":"","lastOutputs":[],"outputs":[1]})",
         R"({"outputs":[1],"state":"pending","status":"inbox"})"},
        {R"({"resolutionId":null,"lastOutputs":[2],"outputs":[]})",
         R"({"lastOutputs":[2],"outputs":[],"state":"pending","status":"inbox"})"},
        {R"({"resolutionId":"r","lastOutputs":""})",
         R"({"outputs":[],"resolutionId":"r","state":"pending","status":"inbox"})"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(compact_json(capture_entity_fields(json::parse(in))), out) << in;
}

// The time replaces an existing created_at or is added to an empty desktop object; other members
// stay.
TEST(EntityMerge, CaptureDesktopCreatedAt) {
    auto set = [](const char* record) {
        return compact_json(set_capture_desktop_created_at(json::parse(record), "T"));
    };
    EXPECT_EQ(set(R"({"data":{"desktop":{"created_at":"old","x":1}},"deleted":false,"kind":"capture"})"),
              R"({"data":{"desktop":{"created_at":"T","x":1}},"deleted":false,"kind":"capture"})");
    EXPECT_EQ(set(R"({"data":{"desktop":{}},"kind":"capture"})"),
              R"({"data":{"desktop":{"created_at":"T"}},"kind":"capture"})");
    // The record must be a capture whose data holds a desktop object. Another kind, a missing
    // desktop, an array in its place or null data all leave the record as it was, and no desktop
    // object is created.
    for (const char* unchanged : {R"({"data":{"desktop":{}},"kind":"task"})",
                                  R"({"data":{},"kind":"capture"})",
                                  R"({"data":{"desktop":[1]},"kind":"capture"})",
                                  R"({"data":null,"kind":"capture"})"})
        EXPECT_EQ(set(unchanged), compact_json(json::parse(unchanged)));
}

// The status is derived again only for a capture that already has one, when the service sent a
// state but no status. A null status counts as having one, so pending turns it into inbox. If the
// service sent neither, even a status that disagrees with the state is kept.
TEST(EntityMerge, CaptureStatusFollowsTheServicesState) {
    // A null `out` means that the form must come back unchanged.
    struct Case {
        const char* form;
        const char* service;
        const char* out;
    };
    const Case cases[] = {
        // The service sends only `state`: a status from the local side is derived again.
        {R"({"data":{"state":"processed","status":"inbox"},"kind":"capture"})",
         R"({"state":"processed"})",
         R"({"data":{"state":"processed","status":"clarified"},"kind":"capture"})"},
        {R"({"data":{"state":"pending","status":null},"kind":"capture"})", R"({"state":"pending"})",
         R"({"data":{"state":"pending","status":"inbox"},"kind":"capture"})"},
        // The service's own status, a form without status and other kinds stay as they are.
        {R"({"data":{"state":"processed","status":"inbox"},"kind":"capture"})",
         R"({"state":"processed","status":"inbox"})", nullptr},
        {R"({"data":{"state":"processed"},"kind":"capture"})", R"({"state":"processed"})", nullptr},
        {R"({"data":{"state":"processed","status":"inbox"},"kind":"capture"})",
         R"({"rawText":"a"})", nullptr},
        {R"({"data":{"state":"processed","status":"todo"},"kind":"task"})",
         R"({"state":"processed"})", nullptr},
    };
    // The expected form is parsed and written again, so that spacing and key order in the literals
    // do not matter.
    for (const auto& [form, service, out] : cases)
        EXPECT_EQ(
            compact_json(capture_status_following_state(json::parse(form), json::parse(service))),
            compact_json(json::parse(out ? out : form)))
            << form << " " << service;
}

}  // namespace
