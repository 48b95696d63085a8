#include "store/views/view_rows.h"

#include <gtest/gtest.h>

#include "payload/payload.h"
#include "store/json_values.h"

namespace {

using nlohmann::json;

TEST(RowBuilders, SavedViews) {
    auto views = saved_view_json({{"v1", "视图", R"({"sort":"due"})", true, 3}});
    ASSERT_TRUE(views);
    EXPECT_EQ(compact_json(*views),
              R"([{"followed":true,"id":"v1","name":"视图","query":{"sort":"due"},"version":3}])");
    auto broken = saved_view_json({{"v1", "a", "{}", false, 1}, {"v2", "b", "{", false, 1}});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().text(), payload::parse_json_text("{").error());
}

}  // namespace
