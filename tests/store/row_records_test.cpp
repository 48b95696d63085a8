// Reading query rows into the typed records by column name.
#include "store/row_records.h"

#include <gtest/gtest.h>

#include "store/ai_context/ai_context_rows.h"
#include "store/cultivation/cultivation_rows.h"
#include "store/habits/habit_rows.h"
#include "store/inbox/inbox_rows.h"
#include "store/planning/plan_item_view.h"
#include "store/projects/project_rows.h"
#include "store/store_fixture.h"
#include "store/trash/trash_rows.h"

using namespace store_test;

namespace {

// gtest builds a new fixture for each test, so each one gets its own directory and database. dir
// is declared before db and is therefore destroyed after it.
class RowRecords : public ::testing::Test {
  protected:
    // The file gets no tables; the queries in these tests select literal values only.
    void SetUp() override { db = open_database(dir / "rows.db"); }
    TempDir dir;
    std::shared_ptr<Database> db;
};

// What one read gives: the value printed, or "fail".
template <class Read>
std::string outcome(Database& db, const std::string& value, Read read) {
    // "bad fixture" is kept apart from "fail", so a query that cannot be prepared or gives no row
    // is not mistaken for an expected refusal. The connection is held in a local for as long as
    // the statement is in use.
    auto connection = db.acquire();
    auto statement = connection->prepare("SELECT " + value + " AS v");
    if (!statement || !statement->step_one()) return "bad fixture";
    auto result = read(*statement);
    if (!result) {
        // A wrong storage class is an internal error, so its text must not carry the mark used for
        // messages to the user.
        EXPECT_EQ(result.error().text().find("USER:"), std::string::npos);
        return "fail";
    }
    return *result;
}

TEST_F(RowRecords, EachFieldTypeAcceptsOnlyItsStorageClass) {
    using Reader = std::function<StoreResult<std::string>(const Statement&)>;
    // Each reader turns its result into a string, so one table can hold the expectations for all
    // five types. The lambdas below name their return type because they return both an error and a
    // plain string.
    const Reader as_text = [](const Statement& s) { return s.text("v"); };
    const Reader as_integer = [](const Statement& s) -> StoreResult<std::string> {
        auto v = s.integer("v");
        if (!v) return tl::unexpected(v.error());
        return std::to_string(*v);
    };
    const Reader as_boolean = [](const Statement& s) -> StoreResult<std::string> {
        auto v = s.boolean("v");
        if (!v) return tl::unexpected(v.error());
        return *v ? "true" : "false";
    };
    const Reader as_optional = [](const Statement& s) -> StoreResult<std::string> {
        auto v = s.optional_text("v");
        if (!v) return tl::unexpected(v.error());
        // "absent" keeps NULL apart from an empty text, which as_text does not: it gives "" for
        // NULL.
        return v->value_or("absent");
    };
    const Reader as_list = [](const Statement& s) -> StoreResult<std::string> {
        auto v = s.text_list("v");
        if (!v) return tl::unexpected(v.error());
        std::string joined = "[";
        // The separator follows each item, so an empty list prints "[]" and a list holding one
        // empty string would print "[;]".
        for (const auto& item : *v) joined += item + ";";
        return joined + "]";
    };
    // Each row is one SQL value with the outcome of the five readers. NULL reads as "", 0 or false
    // for the plain types but fails as a list. Any integer other than 0 is true, so -2 is too,
    // while 1.5 is refused and not cut to 1. The CASTs relabel bytes as text without checking
    // them, which is how invalid UTF-8 gets as far as the readers.
    const struct {
        const char* value;
        const char* text;
        const char* integer;
        const char* boolean;
        const char* optional;
        const char* list;
    } cases[] = {
        {"NULL", "", "0", "false", "absent", "fail"},
        {"'abc'", "abc", "fail", "fail", "abc", "fail"},
        {"7", "fail", "7", "true", "fail", "fail"},
        {"-2", "fail", "-2", "true", "fail", "fail"},
        {"0", "fail", "0", "false", "fail", "fail"},
        {"1.5", "fail", "fail", "fail", "fail", "fail"},
        {"X'00'", "fail", "fail", "fail", "fail", "fail"},
        {"'[\"a\",\"b\"]'", "[\"a\",\"b\"]", "fail", "fail", "[\"a\",\"b\"]", "[a;b;]"},
        {"'[]'", "[]", "fail", "fail", "[]", "[]"},
        {"'[\"a\",1]'", "[\"a\",1]", "fail", "fail", "[\"a\",1]", "fail"},
        {"'{}'", "{}", "fail", "fail", "{}", "fail"},
        {"CAST(X'61FF62' AS TEXT)", "fail", "fail", "fail", "fail", "fail"},
        {"CAST(X'C0AF' AS TEXT)", "fail", "fail", "fail", "fail", "fail"},  // overlong "/"
        {"'汉字'", "汉字", "fail", "fail", "汉字", "fail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(outcome(*db, c.value, as_text), c.text);
        EXPECT_EQ(outcome(*db, c.value, as_integer), c.integer);
        EXPECT_EQ(outcome(*db, c.value, as_boolean), c.boolean);
        EXPECT_EQ(outcome(*db, c.value, as_optional), c.optional);
        EXPECT_EQ(outcome(*db, c.value, as_list), c.list);
    }
}

TEST_F(RowRecords, ColumnsAreFoundByNameAndOneBadRowFailsTheWholeList) {
    auto connection = db->acquire();
    ASSERT_TRUE(connection);
    // Any column order.
    auto shuffled = connection->prepare(
        "SELECT 'S' AS section_id, NULL AS parent_task_id, 3 AS version, 'P' AS project_id, "
        "'T' AS title, 'A' AS id");
    ASSERT_TRUE(shuffled);
    auto rows = read_records<TrashTaskRow>(*shuffled);
    ASSERT_TRUE(rows) << rows.error().text();
    ASSERT_EQ(rows->size(), 1u);
    // The columns were selected in another order than these checks, so a read by position would
    // put values into the wrong fields.
    EXPECT_EQ((*rows)[0].id, "A");
    EXPECT_EQ((*rows)[0].title, "T");
    EXPECT_EQ((*rows)[0].version, 3);
    EXPECT_EQ((*rows)[0].project_id, "P");
    // A NULL in an optional column is a valid value and becomes nullopt.
    EXPECT_EQ((*rows)[0].parent_task_id, std::nullopt);
    EXPECT_EQ((*rows)[0].section_id, "S");

    // section_id is optional, yet leaving its column out of the query is an error and not a
    // nullopt. This keeps a forgotten column from passing as NULL.
    auto missing = connection->prepare(
        "SELECT 'A' AS id, 'T' AS title, 1 AS version, NULL AS "
        "project_id, NULL AS parent_task_id");
    ASSERT_TRUE(missing);
    auto none = read_records<TrashTaskRow>(*missing);
    ASSERT_FALSE(none);
    // The message has to name the column, or the faulty query would be hard to find.
    EXPECT_NE(none.error().text().find("section_id"), std::string::npos) << none.error().text();

    // SQLite names the columns of a VALUES list column1 and column2. Rows 'a' and 'c' are good and
    // only 'b' has text as its version, but the caller must get an error and not the two good
    // rows.
    auto second_bad = connection->prepare(
        "SELECT column1 AS id, 'T' AS title, column2 AS version, NULL AS project_id, "
        "NULL AS parent_task_id, NULL AS section_id FROM (VALUES ('a', 1), ('b', 'two'), ('c', "
        "3))");
    ASSERT_TRUE(second_bad);
    auto failed = read_records<TrashTaskRow>(*second_bad);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().text().find("version"), std::string::npos) << failed.error().text();
    EXPECT_EQ(failed.error().text().find("USER:"), std::string::npos);
}

// For every record: one row with every field set and one with every optional column NULL,
// selected in reverse field order.
template <class Record>
void check_record_roundtrip(Database& db) {
    std::vector<std::pair<std::string, std::string>> columns;  // name, SQL of the value
    // The fold over the comma operator runs the inner lambda once per field, in the order of the
    // list. The SQL literal is chosen by the C++ type of the member, so a new field in a record is
    // covered without a change here.
    std::apply(
        [&](const auto&... field) {
            (([&] {
                 using Value = std::remove_cvref_t<decltype(Record{}.*(field.member))>;
                 std::string sql;
                 if constexpr (std::is_same_v<Value, std::int64_t>) {
                     sql = "7";
                 } else if constexpr (std::is_same_v<Value, bool>) {
                     sql = "1";
                 } else if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
                     sql = "'[\"a\",\"b\"]'";
                 } else if constexpr (std::is_same_v<Value, std::optional<std::int64_t>>) {
                     // CASE without ELSE gives NULL, so the row with n = 1 has the value and the
                     // row with n = 2 has none.
                     sql = "CASE WHEN n = 1 THEN 9 END";
                 } else if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
                     // Text values contain the column name, so two text columns that were swapped
                     // show up as a mismatch.
                     sql = std::string("CASE WHEN n = 1 THEN 'v_") + field.column + "' END";
                 } else {
                     sql = std::string("'v_") + field.column + "'";
                 }
                 columns.emplace_back(field.column, sql);
             }()),
             ...);
        },
        RecordFields<Record>::fields);
    std::string select = "SELECT ";
    // Goes through the list backwards: fields id and title give "SELECT 'v_title' AS title, 'v_id'
    // AS id". Reading by position would then fail.
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) {
        if (it != columns.rbegin()) select += ", ";
        select += it->second + " AS " + it->first;
    }
    // Two rows, n = 1 and n = 2. The ORDER BY is needed because the checks below take the first
    // row as the full one.
    select += " FROM (SELECT 1 AS n UNION ALL SELECT 2) ORDER BY n";

    auto connection = db.acquire();
    ASSERT_TRUE(connection);
    auto statement = connection->prepare(select);
    ASSERT_TRUE(statement) << statement.error().text();
    auto rows = read_records<Record>(*statement);
    ASSERT_TRUE(rows) << rows.error().text();
    ASSERT_EQ(rows->size(), 2u);
    for (int n = 1; n <= 2; ++n) {
        const Record& record = (*rows)[static_cast<std::size_t>(n - 1)];
        // This chain of types must match the one that built the SQL: the literal chosen there for
        // a type is the value expected here. A new field type needs a branch in both.
        std::apply(
            [&](const auto&... field) {
                (([&] {
                     // Names the column in a failure message; it ends with the lambda, so it
                     // covers this field only.
                     SCOPED_TRACE(field.column);
                     const auto& value = record.*(field.member);
                     using Value = std::remove_cvref_t<decltype(value)>;
                     if constexpr (std::is_same_v<Value, std::int64_t>) {
                         EXPECT_EQ(value, 7);
                     } else if constexpr (std::is_same_v<Value, bool>) {
                         EXPECT_TRUE(value);
                     } else if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
                         EXPECT_EQ(value, (std::vector<std::string>{"a", "b"}));
                     } else if constexpr (std::is_same_v<Value, std::optional<std::int64_t>>) {
                         EXPECT_EQ(value, n == 1 ? std::optional<std::int64_t>(9) : std::nullopt);
                     } else if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
                         EXPECT_EQ(value, n == 1 ? std::optional<std::string>(std::string("v_") +
                                                                              field.column)
                                                 : std::nullopt);
                     } else {
                         EXPECT_EQ(value, std::string("v_") + field.column);
                     }
                 }()),
                 ...);
            },
            RecordFields<Record>::fields);
    }
}

// A new record type has to be added to this list by hand to be covered.
TEST_F(RowRecords, EveryRecordReadsAFullRowAndARowWithItsOptionalColumnsNull) {
    check_record_roundtrip<TrashTaskRow>(*db);
    check_record_roundtrip<ProjectRow>(*db);
    check_record_roundtrip<ProjectTaskRow>(*db);
    check_record_roundtrip<ProjectRecordRow>(*db);
    check_record_roundtrip<ProjectSnapshotTaskRow>(*db);
    check_record_roundtrip<CultivationTaskRow>(*db);
    check_record_roundtrip<InboxTaskRow>(*db);
    check_record_roundtrip<PlanItemView>(*db);
    check_record_roundtrip<HabitRecord>(*db);
    check_record_roundtrip<RewardAgreementRow>(*db);
    check_record_roundtrip<ProjectContextRow>(*db);
    // Field counts of the records, in their own order.
    EXPECT_EQ(std::tuple_size_v<decltype(RecordFields<PlanItemView>::fields)>, 20u);
    // The round trip takes its columns from the same list it checks, so it cannot notice a field
    // missing from that list. A fixed count can, and it has to be changed along with the record.
    EXPECT_EQ(std::tuple_size_v<decltype(RecordFields<ProjectTaskRow>::fields)>, 16u);
    // Pins the start of the list as well, since the round trip passes with the fields in any
    // order. STREQ compares the characters and not the pointers.
    EXPECT_STREQ(std::get<0>(RecordFields<PlanItemView>::fields).column, "status_reason");
}

}  // namespace
