// JSON text: syntax messages with their positions, the depth budget, and records read in text
// order with duplicates refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payload/decode_test_support.h"
#include "store/inbox/inbox_payloads.h"
#include "store/planning/planning_payloads.h"
#include "store/recurrence/recurrence_payloads.h"

namespace {

// Gives the error text, or an empty string when the text parses, so accepted inputs can share a
// table with refused ones.
std::string parse_error(std::string_view text) {
    auto parsed = payload::parse_json_text(text);
    return parsed ? std::string() : parsed.error();
}

// Columns count from 1 and restart after a newline. When the text runs out, the column is that of
// the last character read, so "[1,2" gives 4 and empty text gives 0.
TEST(JsonTextReader, SyntaxFaultsCarryTheirPosition) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {R"({"a":1} x)", "trailing characters at line 1 column 9"},
        {"{\"a\":1}\n x", "trailing characters at line 2 column 2"},
        {"{\"a\":\n x}", "expected value at line 2 column 2"},
        {R"({"a")", "EOF while parsing an object at line 1 column 4"},
        {R"("abc)", "EOF while parsing a string at line 1 column 4"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"x", "expected value at line 1 column 1"},
        {R"("\q")", "invalid escape at line 1 column 3"},
        {"01", "invalid number at line 1 column 2"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {R"("\u00)", "EOF while parsing a string at line 1 column 5"},
        {R"("\uZZZZ")", "invalid escape at line 1 column 4"},
        {R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
        {R"("\uD800x")", "unexpected end of hex escape at line 1 column 8"},
        {R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
        {"\"a\x01\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
         "column 3"},
        {" \t\r\n[1e-400, -0, \"\\ud83d\\ude00\"] \n", ""},
    };
    for (const auto& [text, message] : rows) EXPECT_EQ(parse_error(text), message) << text;
}

// 127 open arrays are accepted and 128 are refused. The 100000 brackets at the end are never
// closed, yet the message is about depth, so the limit is applied on the way down, before the
// missing end is noticed.
TEST(JsonTextReader, NestingStopsAtTheDepthBudget) {
    EXPECT_EQ(parse_error(std::string(127, '[') + std::string(127, ']')), "");
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    EXPECT_EQ(parse_error(deep).rfind("recursion limit exceeded at line 1 column ", 0), 0u);
    EXPECT_FALSE(payload::parse_json_text("{\"a\":" + deep + "}"));
    // Values dropped by an open record count against the same budget.
    EXPECT_EQ(parse_error(std::string(100000, '[')).rfind("recursion limit exceeded", 0), 0u);
}

TEST(JsonTextReader, NumbersKeepTheirKind) {
    // 18446744073709551615 is 2^64-1, the largest unsigned 64-bit value; the next number no longer
    // fits and falls back to floating point.
    auto v = *payload::parse_json_text(
        R"([1, -2, 1.0, 18446744073709551615, 18446744073709551616, -0])");
    EXPECT_TRUE(v[0].is_number_unsigned());
    // nlohmann's is_number_integer is true for unsigned numbers as well, so the second test is
    // needed to show that -2 is stored as signed.
    EXPECT_TRUE(v[1].is_number_integer() && !v[1].is_number_unsigned());
    EXPECT_TRUE(v[2].is_number_float());
    EXPECT_TRUE(v[3].is_number_unsigned());
    EXPECT_TRUE(v[4].is_number_float());
    EXPECT_TRUE(v[5].is_number_unsigned());  // "-0" is the integer 0
    // 1.0 keeps its fraction and so stays apart from the integer 1 in written text.
    EXPECT_EQ(payload::write_json(v), "[1,-2,1.0,18446744073709551615,1.8446744073709552e19,0]");
}

TEST(JsonTextReader, MinusZeroIsTheIntegerZeroAsInTheArgumentChannel) {
    const std::string text =
        R"({"operationId":"o","taskId":"t","planId":"p","action":"complete",)"
        R"("expectedVersion":-0,"completionId":null,"executionDate":"d","timeZone":"z",)"
        R"("occurredAt":"a"})";
    auto from_text = payload::decode_text<CompletionCommand>(text);
    auto from_value = payload::decode_value<CompletionCommand>(nlohmann::json::parse(text));
    ASSERT_TRUE(from_text) << from_text.error();
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(from_text->expected_version, 0);
    EXPECT_EQ(from_value->expected_version, 0);
    // nlohmann's == compares numbers by value, so the unsigned zero parsed here equals the signed
    // json(0).
    EXPECT_EQ(*payload::parse_json_text("-0"), nlohmann::json(0));
    // An unsigned field reads it as it reads 0.
    const auto weekdays = [](const std::string& day) {
        // Returns the whole message, column included. Only the results of two calls are compared,
        // so the other fields of create can be left out.
        return text_error<RecurrenceAction>(R"({"type":"create","weekdays":[)" + day + "]}");
    };
    EXPECT_EQ(weekdays("-0"), weekdays(" 0"));  // same width, so the same column
    // Without this check, the one above could pass with all weekdays treated alike.
    EXPECT_NE(weekdays("-1"), weekdays(" 0"));
}

TEST(JsonTextReader, RecordsFromTextAreReadInTextOrder) {
    struct Row {
        std::string (*decode)(std::string_view);
        std::string text;
        std::string message;
    };
    // Keys are judged as they are reached: {"title":5,"x":1} faults title at column 10, and the
    // swapped text faults x at column 4. A duplicate title is caught at column 38, the closing
    // quote of the second key. A tagged action may name its type after other keys, and a wrong
    // field is reported at the end of the object: the 5 for id sits at column 21, but the message
    // says 42.
    const std::vector<Row> rows = {
        {text_error<InboxCommand>,
         R"({"operationId":"a","title":"x","title":"y","taskId":"t","occurredAt":"o"})",
         "duplicate field `title` at line 1 column 38"},
        {text_error<InboxCommand>, R"({"operationId":"a"})",
         "missing field `taskId` at line 1 column 19"},
        {text_error<InboxCommand>, R"({"x":1})",
         "unknown field `x`, expected one of `operationId`, `taskId`, `title`, `occurredAt` at "
         "line 1 column 4"},
        {text_error<InboxCommand>, R"({"title":5,"x":1})",
         "invalid type: integer `5`, expected a string at line 1 column 10"},
        {text_error<InboxCommand>, R"({"x":1,"title":5})",
         "unknown field `x`, expected one of `operationId`, `taskId`, `title`, `occurredAt` at "
         "line 1 column 4"},
        {text_error<InboxCommand>, R"(["a","b","c","d","e"])",
         "invalid length 5, expected fewer elements in array at line 1 column 21"},
        {text_error<InboxCommand>, R"(["a","b"])",
         "invalid length 2, expected struct InboxCommand with 4 elements at line 1 column 9"},
        {text_error<InboxCommand>, R"(["a","b","c","d"])", ""},
        {text_error<CompletionCommand>, R"({"completionId":nul})",
         "expected ident at line 1 column 20"},
        {text_error<CompletionCommand>, R"({"expectedVersion":1.5})",
         "invalid type: floating point `1.5`, expected i64 at line 1 column 22"},
        {text_error<RecurrenceAction>, R"({"id":"a","type":"stop","expectedVersion":3})", ""},
        {text_error<RecurrenceAction>, R"({"type":"stop","type":"stop"})",
         "duplicate field `type` at line 1 column 21"},
        {text_error<RecurrenceAction>, R"({"type":"Stop"})",
         "unknown variant `Stop`, expected one of `edit`, `create`, `expand`, `stop` at line 1 "
         "column 14"},
        {text_error<RecurrenceAction>, R"({"type":"stop","id":5,"expectedVersion":3})",
         "invalid type: integer `5`, expected a string at line 1 column 42"},
        {text_error<RecurrenceAction>, R"(["stop","t"])",
         "invalid length 1, expected struct variant RecurrenceAction::Stop with 2 elements at line "
         "1 column 12"},
        {text_error<RecurrenceAction>, R"({"id":"x"})", "missing field `type` at line 1 column 10"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.decode(r.text), r.message) << r.text;
}

TEST(JsonTextReader, RecordsFromTextWriteBackAsFromValues) {
    const std::string text =
        "{\"occurredAt\":\"t\",\n \"title\":\"a\\u0022\",\"taskId\":\"T\",\"operationId\":\"O\"}";
    auto from_text = payload::decode_text<InboxCommand>(text);
    ASSERT_TRUE(from_text) << from_text.error();
    EXPECT_EQ(payload::write_text(*from_text),
              R"({"operationId":"O","taskId":"T","title":"a\"","occurredAt":"t"})");
}

}  // namespace
