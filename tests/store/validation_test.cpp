#include "store/validation.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kHk = "Asia/Hong_Kong";

std::string error_of(const StoreResult<void>& result) {
    return result ? std::string("ok") : result.error().text();
}

TEST(OperationStamp, AcceptsTheFourUuidFormsOnly) {
    const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    for (const std::string& id :
         {upper, std::string("0f8fad5bd9cb469fa16570867728950e"), "{" + kId + "}",
          "urn:uuid:" + kId, std::string("00000000-0000-0000-0000-000000000000")}) {
        EXPECT_EQ(error_of(validate_operation_stamp(id, "2024-05-01T08:00:00Z")), "ok") << id;
    }
    for (const std::string& id :
         {"URN:UUID:" + kId, " " + kId, kId + " ", kId.substr(1), "{" + kId, std::string("")}) {
        EXPECT_EQ(error_of(validate_operation_stamp(id, "2024-05-01T08:00:00Z")),
                  "Invalid operation identifier")
            << id;
    }
    EXPECT_EQ(error_of(validate_operation_stamp("nope", "nope")), "Invalid operation identifier");
}

TEST(OperationStamp, ChecksTheInstantText) {
    for (std::string text :
         {"2024-05-01T08:00:00Z", "2024-05-01 08:00:00z", "2024-05-01t08:00:00+08:00",
          "2024-05-01T08:00:00.1234567891+08:00", "2024-05-01T08:00:00\u221208:00",
          "2016-12-31T23:59:60Z", "2024-05-01T08:00:00+23:59", "0000-01-01T00:00:00+01:00"}) {
        EXPECT_EQ(error_of(validate_operation_stamp(kId, text)), "ok") << text;
    }
    for (std::string text :
         {"2024-05-01T08:00:00", "2024-05-01T24:00:00Z", "2024-05-01T08:00:00+24:00",
          "2024-05-01T08:00:00+0800", "2024-02-30T08:00:00Z", "2024-05-01T08:00:00Z ",
          "2024-05-01T08:00:00.Z", "2024-05-01T08:00Z", "2024-05-01T08:60:00Z",
          "2024-05-01T08:00:61Z", "2024-05-01T08:00:00+08:60", "2024-05-01  08:00:00Z",
          "24-05-01T08:00:00Z", ""}) {
        EXPECT_EQ(error_of(validate_operation_stamp(kId, text)), "Invalid timestamp") << text;
    }
}

TEST(ExecutionDate, ChecksInOrderAndComparesTheLocalDay) {
    struct Case {
        std::string id3, date, zone, instant;
        std::string day_on, day_off;
    };
    const std::string at = "2024-05-01T17:30:00Z";
    const std::vector<Case> cases = {
        {kId, "2024-05-01", kHk, at, "Execution date does not match the user's event day", "ok"},
        {kId, "2024-05-02", kHk, at, "ok", "ok"},
        {"x", "2024-05-02", kHk, at, "Invalid identifier", "Invalid identifier"},
        {kId, "2024-5-1", kHk, at, "Expected an ISO calendar date",
         "Expected an ISO calendar date"},
        {kId, "2024-05-02", "asia/hong_kong", at, "Invalid time zone", "Invalid time zone"},
        {kId, "2024-05-02", kHk, "2024-05-01T17:30:00", "Invalid event timestamp",
         "Invalid event timestamp"},
        {"x", "bad", "bad", "bad", "Invalid identifier", "Invalid identifier"},
        {kId, "bad", "bad", "bad", "Invalid calendar date", "Invalid calendar date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id3 + " " + c.date + " " + c.zone + " " + c.instant);
        EXPECT_EQ(error_of(check_execution_date_matches_event(kId, kId, c.id3, c.date, c.zone,
                                                              c.instant, true)),
                  c.day_on);
        EXPECT_EQ(error_of(check_execution_date_matches_event(kId, kId, c.id3, c.date, c.zone,
                                                              c.instant, false)),
                  c.day_off);
    }
}

TEST(CaptureTitle, TitleIsCheckedFirstAndNeverChanged) {
    CaptureFields blank{"x", "y", "z", "\u3000\u3000", "bad", "bad", "bad"};
    EXPECT_EQ(error_of(validate_capture_title(blank)), "请填写任务标题");
    blank.title = "  ";
    EXPECT_EQ(error_of(validate_capture_title(blank)), "请填写任务标题");

    std::string title = " 买菜 ";
    CaptureFields good{kId, kId, kId, title, "2024-05-02", kHk, "2024-05-01T17:30:00Z"};
    EXPECT_EQ(error_of(validate_capture_title(good)), "ok");
    EXPECT_EQ(title, " 买菜 ");
    good.execution_date = "2024-05-01";
    EXPECT_EQ(error_of(validate_capture_title(good)),
              "Execution date does not match the user's event day");
}

TEST(TruncateChars, CutsWholeCharacters) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string cut;
        bool truncated;
    };
    const std::vector<Case> cases = {
        {"任务清单", 3, "任务清", true},
        {"任务清单", 4, "任务清单", false},
        {"a", 0, "", true},
        {"", 0, "", false},
        {"😀a", 1, "😀", true},
    };
    for (const auto& c : cases) {
        auto result = truncate_chars(c.text, c.limit);
        EXPECT_EQ(result.text, c.cut) << c.text << "/" << c.limit;
        EXPECT_EQ(result.truncated, c.truncated) << c.text << "/" << c.limit;
    }
}

TEST(Weekdays, RemainderTakesTheSignAndNonIntegersGiveOne) {
    auto input = json::parse(R"([1,7,8,-1,-8,9,"2",2.0,null,true,18446744073709551615,[],{}])");
    input.push_back(json(std::int64_t{INT64_MIN}));
    input.push_back(json(std::uint64_t{9223372036854775807ull}));
    auto expected = json::parse("[1,0,1,-1,-1,2,1,1,1,1,1,1,1]");
    expected.push_back(INT64_MIN % 7);
    expected.push_back(9223372036854775807ll % 7);
    EXPECT_EQ(weekday_numbers_mod7(input).dump(), expected.dump());
}

}  // namespace
