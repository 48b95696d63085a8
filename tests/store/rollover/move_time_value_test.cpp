#include <gtest/gtest.h>

#include "payload/payload.h"
#include "store/rollover/rollover.h"

namespace {

TEST(MoveTimeValueToDate, KeepsTheLocalTimeOfDay) {
    struct Case {
        const char* at_utc;
        const char* date;
        const char* zone;
        const char* moved;  // the new atUtc, or "" for the date form
    };
    const Case cases[] = {
        {"2026-01-04T01:30:00Z", "2026-01-05", "Asia/Shanghai", "2026-01-05T01:30:00Z"},
        // 02:30 falls into the spring gap: the first existing minute is 03:00 summer time.
        {"2026-03-28T01:30:00Z", "2026-03-29", "Europe/Berlin", "2026-03-29T01:00:00Z"},
        // 02:30 occurs twice in autumn: the earlier one.
        {"2026-10-24T00:30:00Z", "2026-10-25", "Europe/Berlin", "2026-10-25T00:30:00Z"},
        {"2026-01-04T01:30:00.5Z", "2026-01-05", "Asia/Shanghai", "2026-01-05T01:30:00.500Z"},
        {"2026-01-04T09:30:00+08:00", "2026-01-05", "Asia/Shanghai", "2026-01-05T01:30:00Z"},
        // Samoa skipped 2011-12-30 entirely.
        {"2011-12-28T22:00:00Z", "2011-12-30", "Pacific/Apia", ""},
        // A time just before midnight stays on the target day.
        {"2026-01-04T23:59:59.000001Z", "2026-01-05", "UTC", "2026-01-05T23:59:59.000001Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at_utc);
        auto moved =
            move_time_value_to_date(TimeValue{TimeInstant{c.at_utc, "Asia/Tokyo"}}, c.date, c.zone);
        ASSERT_TRUE(moved) << moved.error().text();
        if (*c.moved == '\0') {
            EXPECT_EQ(payload::write_text(*moved),
                      std::string(R"({"kind":"date","date":")") + c.date + "\"}");
        } else {
            EXPECT_EQ(payload::write_text(*moved), std::string(R"({"kind":"instant","atUtc":")") +
                                                       c.moved +
                                                       R"(","displayTimezone":"Asia/Tokyo"})");
        }
    }
}

TEST(MoveTimeValueToDate, DatesTakeTheTargetAndBadInstantsFail) {
    auto date = move_time_value_to_date(TimeValue{TimeDate{"2026-01-01"}}, "2026-01-05", "UTC");
    ASSERT_TRUE(date);
    EXPECT_EQ(payload::write_text(*date), R"({"kind":"date","date":"2026-01-05"})");
    EXPECT_FALSE(move_time_value_to_date(TimeValue{TimeInstant{"x", "UTC"}}, "2026-01-05", "UTC"));
}

}  // namespace
