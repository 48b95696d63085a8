#include "store/row_texts.h"

#include <gtest/gtest.h>

#include "payload/payload.h"
#include "store/json_values.h"

namespace {

using nlohmann::json;

TEST(RowParsers, EachCallerHasItsRuleForABadText) {
    EXPECT_EQ(compact_json(parse_row_texts_or_null({"{}", "{", "[]"})), "[{},null,[]]");
    auto checked = parse_row_texts_checked({"{}", "{", "[]"});
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(), payload::parse_json_text("{").error());
    EXPECT_FALSE(parse_row_texts({"{}", "x"}));
    EXPECT_EQ(compact_json(parse_row_texts({R"({"b":1,"a":2})"}).value()), R"([{"a":2,"b":1}])");
}

}  // namespace
