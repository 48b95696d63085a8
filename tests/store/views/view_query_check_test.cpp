// validate_view_query over queries read from their JSON form, as every caller receives them.
#include "store/views/view_query_check.h"

#include <gtest/gtest.h>

#include <string>

#include "payload/payload.h"

namespace {

using nlohmann::json;

const std::string P = "6f2c1e9a-3b4d-4c5e-8f70-112233445566";
const std::string L = "7a3d2f0b-4c5e-4d6f-9a81-223344556677";

constexpr const char* kStructure = "USER:筛选结构无效（最多三个 OR 组）";
constexpr const char* kCondition = "USER:不支持的筛选条件；仅接受结构化字段、操作符与值";
constexpr const char* kGroupSize = "USER:每个 AND 组需要一至十二个条件";

json base() {
    return json::parse(R"({"text":"","entityType":"task","projectId":null,"status":null,)"
                       R"("includeArchived":false,"groups":[],"sort":"title","groupBy":"type"})");
}

json condition(const std::string& field, const std::string& op, const std::string& value) {
    return {{"field", field}, {"op", op}, {"value", value}};
}

// "" for a valid query, else the failure text.
std::string check(const json& query) {
    auto decoded = payload::decode_value<ViewQuery>(query);
    if (!decoded) return "decode: " + decoded.error();
    const auto refused = validate_view_query(*decoded);
    return refused ? refused->text() : "";
}

json with(json query, const std::string& key, json value) {
    query[key] = std::move(value);
    return query;
}

json one_group(std::vector<json> conditions) {
    return with(base(), "groups", json::array({json(std::move(conditions))}));
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ViewQueryCheck, Structure) {
    const json good = condition("status", "eq", "todo");
    const struct {
        json query;
        std::string answer;
    } cases[] = {
        {with(base(), "text", std::string(2000, 'a')), ""},
        {with(base(), "text", std::string(2001, 'a')), kStructure},
        {with(base(), "text", repeat("汉", 667)), kStructure},
        {with(base(), "groups", json::array({{good}, {good}, {good}, {good}})), kStructure},
        {with(base(), "entityType", "tasks"), kStructure},
        {with(base(), "sort", "foo"), kStructure},
        {with(base(), "groupBy", "x"), kStructure},
        {with(base(), "projectId", "x"), "USER:项目引用无效"},
        {with(base(), "status", "archived"), "USER:状态无效"},
        {with(base(), "status", "active"), ""},
        {one_group(std::vector<json>(12, good)), ""},
        {one_group(std::vector<json>(13, good)), kGroupSize},
        {with(base(), "groups", json::array({json::array()})), kGroupSize},
        // The first group's bad condition is found before the second group's size.
        {with(base(), "groups",
              json::array({{condition("title", "eq", "x")}, std::vector<json>(13, good)})),
         kCondition},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check(c.query), c.answer) << c.query.dump().substr(0, 120);
}

TEST(ViewQueryCheck, Conditions) {
    const json valid[] = {
        condition("priority", "lte", "4"),     condition("priority", "eq", "1"),
        condition("estimate", "gte", "1440"),  condition("estimate", "lte", "+15"),
        condition("deadline", "due", ""),      condition("plan", "eq", "2025-03-05"),
        condition("followUp", "thisWeek", ""), condition("status", "eq", "waiting"),
        condition("label", "eq", L),           condition("project", "eq", P),
        condition("nextAction", "eq", "true"), condition("unblocked", "eq", "false"),
    };
    const json refused[] = {
        condition("priority", "gte", "2"),
        condition("priority", "eq", "0"),
        condition("priority", "eq", "5"),
        condition("estimate", "eq", "1441"),
        condition("estimate", "eq", "1.5"),
        condition("estimate", "eq", "++1"),
        condition("deadline", "due", "2025-01-01"),
        condition("plan", "eq", "2025-02-30"),
        condition("plan", "eq", "2025-3-5"),
        condition("plan", "gte", ""),
        condition("status", "eq", "active"),
        condition("label", "eq", "x"),
        condition("title", "eq", "x"),
        condition("Status", "eq", "todo"),
        condition("independent", "eq", "yes"),
        condition("projectActive", "ne", "true"),
    };
    for (const json& c : valid) EXPECT_EQ(check(one_group({c})), "") << c.dump();
    for (const json& c : refused) EXPECT_EQ(check(one_group({c})), kCondition) << c.dump();
}

TEST(ViewQueryCheck, MobileFilter) {
    const struct {
        json filter;
        std::string answer;
    } cases[] = {
        {json::array(), "USER:手机视图筛选无效"},
        {{{"query", std::string(2001, 'q')}}, "USER:手机视图筛选无效"},
        {{{"kind", 5}}, ""},
        {json::object(), ""},
        {{{"includeArchived", "yes"}}, ""},
        {{{"preset", "today"}}, "USER:手机视图不支持筛选字段 preset"},
        {{{"kind", "x"}, {"sort", "y"}}, "USER:手机视图不支持筛选字段 kind"},
        {{{"projectId", "x"}}, "USER:手机视图项目引用无效"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check(with(base(), "mobileFilter", c.filter)), c.answer) << c.filter.dump();
    }
    // The mobile filter is checked before the structure.
    EXPECT_EQ(check(with(with(base(), "sort", "foo"), "mobileFilter", {{"kind", "x"}})),
              "USER:手机视图不支持筛选字段 kind");
}

}  // namespace
