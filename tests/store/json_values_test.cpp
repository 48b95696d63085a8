/*
 * Checks the JSON helpers that the store relies on for compact text, copies, field access and
 * binding values to SQL parameters. The plain helpers are tested on literals; binding is tested
 * through a real database, because the stored column type is what matters. There a value is
 * inserted in a transaction and read back together with its type.
 */
#include "store/json_values.h"

#include <gtest/gtest.h>

#include "payload/json_value.h"
#include "store/database.h"
#include "store/store_fixture.h"

namespace {

using nlohmann::json;

TEST(JsonValues, ObjectsAreWrittenCompactInKeyOrder) {
    EXPECT_EQ(compact_json(json::parse(R"({ "b" : 1, "a" : 2 })")), R"({"a":2,"b":1})");
    // The byte ff is never valid UTF-8. It is replaced by U+FFFD, where the JSON library's default
    // dump would throw.
    EXPECT_EQ(compact_json(json("bad\xff")), "\"bad\uFFFD\"");
}

TEST(JsonValues, CloneIsIndependent) {
    json original = json::parse(R"({"a":[1,2.0,{"x":"y"}]})");
    json copy = json_value_clone(original);
    EXPECT_TRUE(payload::json_value_eq(copy, original));
    original["a"][2]["x"] = "changed";
    EXPECT_EQ(copy["a"][2]["x"], "y");
    // The copy must keep 2.0 a float, since the store's comparison tells it apart from the integer
    // 2.
    EXPECT_TRUE(copy["a"][1].is_number_float());
}

TEST(JsonValues, StripBodyFields) {
    auto stripped =
        strip_body_fields(json::parse(R"({"body":"x","desktop":{"body":"y","k":1},"t":2})"));
    // The body is removed at the top and inside desktop, and nowhere is a sibling lost. A desktop
    // that is text has no members and stays unchanged.
    EXPECT_EQ(compact_json(stripped), R"({"desktop":{"k":1},"t":2})");
    EXPECT_EQ(compact_json(strip_body_fields(json::parse(R"({"desktop":"body"})"))),
              R"({"desktop":"body"})");
}

TEST(JsonValues, StringFields) {
    json row = json::parse(R"({"a":"x","n":1,"z":null})");
    EXPECT_EQ(json_string_field(row, "a"), "x");
    EXPECT_EQ(json_string_field(row, "n"), "");
    EXPECT_EQ(json_string_field(json::array(), "a"), "");
    // A null member and a missing one both answer a null pointer, so callers cannot tell them
    // apart here.
    EXPECT_EQ(optional_string_field(row, "z"), nullptr);
    EXPECT_EQ(optional_string_field(row, "missing"), nullptr);
    EXPECT_EQ(operation_reuse_error(),
              "An operation identifier cannot be reused for different content");
}

class BindJsonValue : public testing::Test {
  protected:
    void SetUp() override {
        database_ = store_test::open_database(dir_ / "bind.db");
        ASSERT_EQ(store_test::exec(*database_, "CREATE TABLE t(v)"), "");
    }

    // Inserts the value in one transaction; returns the error text or "".
    std::string insert(const json& value) {
        // Errors from preparing, binding or running are returned from the work, so a refused value
        // surfaces as the transaction's error.
        auto done = in_transaction(*database_, [&](Connection& connection) -> StoreResult<void> {
            auto statement = connection.prepare("INSERT INTO t(v) VALUES (?)");
            if (!statement) return tl::unexpected(statement.error());
            if (auto bound = bind_json_value(*statement, 1, value); !bound) return bound;
            return statement->run();
        });
        return done ? "" : done.error().text();
    }

    std::string stored() {
        // Column v is declared without a type, so SQLite applies no conversion and typeof shows
        // what was bound.
        return store_test::query_text(*database_, "SELECT typeof(v) || ':' || v FROM t");
    }

    store_test::TempDir dir_;
    std::shared_ptr<Database> database_;
};

TEST_F(BindJsonValue, BindsEachKindAsItsColumnValue) {
    // Whole floats are stored as integers, so 1e3 becomes 1000 and -0.0 becomes 0. The two long
    // numbers are the ends of the signed 64-bit range.
    const std::vector<std::pair<json, std::string>> cases = {
        {json(true), "integer:1"},
        {json(false), "integer:0"},
        {json::parse("-5"), "integer:-5"},
        {json::parse("9223372036854775807"), "integer:9223372036854775807"},
        {json::parse("-9223372036854775808"), "integer:-9223372036854775808"},
        {json::parse("1e3"), "integer:1000"},
        {json::parse("-0.0"), "integer:0"},
        {json("x"), "text:x"},
        {json::parse(R"({"b":1,"a":[1,"é"]})"), R"(text:{"a":[1,"é"],"b":1})"},
    };
    for (const auto& [value, expected] : cases) {
        ASSERT_EQ(store_test::exec(*database_, "DELETE FROM t"), "");
        EXPECT_EQ(insert(value), "") << value.dump();
        EXPECT_EQ(stored(), expected) << value.dump();
    }
    ASSERT_EQ(store_test::exec(*database_, "DELETE FROM t"), "");
    EXPECT_EQ(insert(json(nullptr)), "");
    // Joining NULL with text gives NULL in SQL, so this case asks for the type alone.
    EXPECT_EQ(store_test::query_text(*database_, "SELECT typeof(v) FROM t"), "null");
}

TEST_F(BindJsonValue, RefusesNumbersItWouldAlter) {
    for (const char* text :
         {"2.5", "9223372036854775808", "18446744073709551615", "1e300", "-1e19"}) {
        auto value = json::parse(text);
        std::string error = insert(value);
        EXPECT_NE(error, "") << text;
        // The message must quote the refused number as compact JSON writes it.
        EXPECT_NE(error.find(compact_json(value)), std::string::npos) << error;
    }
    EXPECT_EQ(store_test::query_integer(*database_, "SELECT count(*) FROM t"), 0);
}

}  // namespace
