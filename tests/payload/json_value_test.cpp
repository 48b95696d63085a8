/*
 * Checks that payload::json_value_eq tells number forms apart yet ignores object key order, by
 * running a table of pairs in both argument orders.
 */
#include "payload/json_value.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using nlohmann::json;

TEST(JsonValueEq, KeepsNumberFormsApart) {
    struct Case {
        json a, b;
        bool equal;
    };
    // Whole numbers match by value across signed and unsigned storage, so parsed 5 equals
    // std::int64_t 5, while 1 and 1.0 differ, although nlohmann's own == would call them equal.
    const std::vector<Case> cases = {
        {json::parse("1"), json::parse("1.0"), false},
        {json::parse("0"), json::parse("0.0"), false},
        {json::parse("0.0"), json::parse("-0.0"), true},
        {json::parse("18446744073709551615"), json::parse("18446744073709551615"), true},
        {json::parse("5"), json(std::int64_t{5}), true},
        {json::parse("-5"), json(std::int64_t{-5}), true},
        {json::parse("-1"), json::parse("18446744073709551615"), false},
        {json::parse(R"({"a":1,"b":2})"), json{{"b", 2}, {"a", 1}}, true},
        {json::parse(R"({"a":1,"b":2})"), json::parse(R"({"a":1,"b":2.0})"), false},
        {json::parse(R"({"a":1})"), json::parse(R"({"b":1})"), false},
        {json::parse("[1,2]"), json::parse("[2,1]"), false},
        {json::parse("[[1]]"), json::parse("[[1.0]]"), false},
        {json("A"), json("a"), false},
        {json::object(), json::array(), false},
        {json(nullptr), json(false), false},
        {json(nullptr), json(nullptr), true},
        {json(true), json(true), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(payload::json_value_eq(c.a, c.b), c.equal) << c.a.dump() << " vs " << c.b.dump();
        // The swapped call catches a comparison that looks only at the kind of its first argument.
        EXPECT_EQ(payload::json_value_eq(c.b, c.a), c.equal) << c.b.dump() << " vs " << c.a.dump();
    }
}

}  // namespace
