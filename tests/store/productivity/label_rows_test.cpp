/*
 * Checks that an id and name pair becomes one object in a JSON array.
 */
#include "store/productivity/label_rows.h"

#include <gtest/gtest.h>

#include "store/json_values.h"

namespace {

using nlohmann::json;

TEST(RowBuilders, Labels) {
    EXPECT_EQ(compact_json(label_json({{"l1", "工作"}})), R"([{"id":"l1","name":"工作"}])");
}

}  // namespace
