#include <gtest/gtest.h>

#include "payload/payload.h"
#include "time/calendar_date.h"
#include "time/instant.h"
#include "time/local_dates.h"
#include "time/time_zones.h"

namespace {

using namespace std::chrono;
using nlohmann::json;

const std::string kHk = "Asia/Hong_Kong";

std::string error_of(const StoreResult<void>& result) {
    return result ? std::string("ok") : result.error().text();
}

TEST(ParseIsoDate, OnlyTheCanonicalFormOfARealDatePasses) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2024-02-29", "ok"},
        {"0000-01-01", "ok"},
        {"9999-12-31", "ok"},
        {"2023-02-29", "Invalid calendar date"},
        {"2024-13-01", "Invalid calendar date"},
        {"2024-02-29 ", "Invalid calendar date"},
        {"2024/02/29", "Invalid calendar date"},
        {"", "Invalid calendar date"},
        {"2024-02-00", "Invalid calendar date"},
        {"2024-2-9", "Expected an ISO calendar date"},
        {"2024-02-9", "Expected an ISO calendar date"},
        {" 2024-02-29", "Expected an ISO calendar date"},
        {"2024- 02-29", "Expected an ISO calendar date"},
        {"+2024-02-29", "Expected an ISO calendar date"},
        {"12024-02-29", "Expected an ISO calendar date"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(error_of(parse_iso_date(text)), expected) << '"' << text << '"';
    }
}

TEST(ParseInstant, ReadsOffsetsFractionsAndLeapSeconds) {
    auto base = sys_seconds{sys_days{2024y / 5 / 1}};
    auto plus = parse_instant("2024-05-01T08:00:00.1234567891+08:00");
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->seconds, base);
    EXPECT_EQ(plus->nanoseconds, 123456789u);
    auto minus = parse_instant("2024-04-30T16:00:00\u221208:00");
    ASSERT_TRUE(minus);
    EXPECT_EQ(minus->seconds, base);
    auto leap = parse_instant("2016-12-31T23:59:60Z");
    ASSERT_TRUE(leap);
    EXPECT_EQ(leap->seconds, sys_seconds{sys_days{2017y / 1 / 1}} - 1s);
    EXPECT_EQ(parse_instant("2024-05-01T08:00:00.5Z")->nanoseconds, 500000000u);
}

TEST(TimeZones, OnlyExactDatabaseNamesPass) {
    for (std::string name : {"UTC", "Asia/Hong_Kong", "US/Eastern", "Etc/GMT+8"}) {
        EXPECT_TRUE(is_time_zone_name(name)) << name;
    }
    for (std::string name : {"Asia/Hong_Kong ", "posix/Asia/Hong_Kong", "right/UTC", "localtime",
                             "posixrules", "../../etc/passwd", "", "utc", "zone.tab"}) {
        EXPECT_FALSE(is_time_zone_name(name)) << name;
    }
}

TEST(LocalDates, FollowTheZoneOffsetAtTheInstant) {
    auto at = [](sys_days day, seconds time) { return sys_seconds{day} + time; };
    EXPECT_EQ(local_date_in_zone("America/New_York", at(2024y / 3 / 10, 4h + 30min)), "2024-03-09");
    EXPECT_EQ(local_date_in_zone("America/New_York", at(2024y / 11 / 3, 4h + 30min)), "2024-11-03");
    EXPECT_EQ(local_date_in_zone("UTC", at(2024y / 11 / 3, 23h)), "2024-11-03");
    EXPECT_EQ(local_date_in_zone(kHk, parse_instant("0000-01-01T00:00:00Z")->seconds),
              "0000-01-01");
}

TEST(LocalDates, MomentsReadAnyKindButDateAsAnInstant) {
    EXPECT_EQ(local_date_of_moment(json{{"atUtc", "2024-05-01T17:30:00Z"}}, kHk), "2024-05-02");
    EXPECT_EQ(local_date_of_moment(json{{"kind", "date"}, {"date", "not a date"}}, kHk),
              "not a date");
    EXPECT_EQ(local_date_of_moment(json{{"kind", "date"}, {"date", 5}}, kHk), std::nullopt);
    EXPECT_EQ(local_date_of_moment(json{{"kind", "instant"}, {"atUtc", "bad"}}, kHk), std::nullopt);
    EXPECT_EQ(local_date_of_moment(json(nullptr), kHk), std::nullopt);
}

TEST(LocalDates, TimeJsonFallsBackOnlyWithoutAKnownKind) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> fallback;
        std::optional<std::string> expected;
    };
    const std::string fb = "2024-01-01";
    const std::vector<Case> cases = {
        {R"({"atUtc":"2024-05-01T17:30:00Z"})", fb, fb},
        {"{", fb, fb},
        {std::nullopt, fb, fb},
        {std::nullopt, std::nullopt, std::nullopt},
        {R"({"kind":"week"})", fb, fb},
        {R"({"kind":5})", fb, fb},
        {"[]", fb, fb},
        {R"({"kind":"instant","atUtc":"2024-05-01T17:30:00Z"})", fb, "2024-05-02"},
        {R"({"kind":"instant","atUtc":"bad"})", fb, std::nullopt},
        {R"({"kind":"date","date":"2024-06-01"})", fb, "2024-06-01"},
        {R"({"kind":"date","date":null})", fb, std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<json> value;
        if (c.text) {
            if (auto parsed = payload::parse_json_text(*c.text)) value = *parsed;
        }
        std::optional<std::string_view> fallback;
        if (c.fallback) fallback = *c.fallback;
        EXPECT_EQ(local_date_of_time_json(value, fallback, kHk), c.expected)
            << c.text.value_or("<none>");
    }
}

}  // namespace
