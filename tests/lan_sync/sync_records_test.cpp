// The records exchanged with the sync service: how they are written, read by the protocol's
// reading rules, and how a refused operation's body is reduced to what is kept with it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lan_sync/sync_payloads.h"
#include "payload/payload.h"

namespace {

const std::string T = "2024-05-01T08:00:00Z";
// Already in the written form, so reading and writing it gives the same text.
const std::string E1 =
    R"({"id":"e1","kind":"task","version":1,"data":{"t":"a"},"deleted":false,"createdAt":"2024-05-01T08:00:00Z","updatedAt":"2024-05-01T08:00:00Z"})";
// The nested object has b before a, so its written text differs from this one; the last check of
// the refusal test depends on that.
const std::string E2 =
    R"({"id":"e2","kind":"project","version":7,"data":{"z":[1,{"b":2,"a":1}]},"deleted":true,"createdAt":"2024-05-01T08:00:00Z","updatedAt":"2024-05-02T08:00:00Z"})";

// Inside this template T is the record type and hides the time constant T above.
template <class T>
bool reads(std::string_view text) {
    return payload::decode_text<T>(text).has_value();
}

// A page has its own reader, which is stricter than decode_text: it refuses the array form that
// the other records accept.
bool reads_feed(std::string_view text) { return read_pulled_page(text).has_value(); }

// The data has its keys in reverse order on both levels, so a writer that kept the order as given
// would be noticed.
Change first_change() {
    return Change{"c1",         "task",
                  std::nullopt, payload::parse_json_text(R"({"b":1,"a":{"d":1,"c":2}})").value(),
                  false,        T,
                  std::nullopt};
}

TEST(SyncRecords, WrittenCompactInDeclaredOrderWithValuesInKeyOrder) {
    const std::string first =
        R"({"id":"c1","kind":"task","expectedVersion":null,"data":{"a":{"c":2,"d":1},"b":1},"deleted":false,"createdAt":"2024-05-01T08:00:00Z"})";
    EXPECT_EQ(payload::write_text(first_change()), first);

    // The final brace is cut off and a null baseData added. It is gone after rewriting: an absent
    // expectedVersion is written as null, an absent baseData is left out.
    auto reread =
        payload::decode_text<Change>(first.substr(0, first.size() - 1) + R"(,"baseData":null})");
    ASSERT_TRUE(reread) << reread.error();
    EXPECT_EQ(payload::write_text(*reread), first);

    // With values present both members are written, baseData last.
    Change based = first_change();
    based.expected_version = 3;
    based.base_data = payload::Json{{"t", "旧"}};
    const std::string based_text = payload::write_text(based);
    EXPECT_NE(based_text.find(R"("expectedVersion":3,)"), std::string::npos);
    EXPECT_TRUE(
        based_text.ends_with(R"("createdAt":"2024-05-01T08:00:00Z","baseData":{"t":"旧"}})"));

    SyncCommand command{"o1", "d1", {first_change()}};
    EXPECT_EQ(payload::write_text(command),
              R"({"operationId":"o1","deviceId":"d1","changes":[)" + first + "]}");
    // Going through a generic value sorts the members by name, so changes comes before deviceId.
    // Only write_text keeps the declared order, and the two texts cannot stand in for each other.
    EXPECT_EQ(
        payload::write_json(payload::to_value(command)),
        R"({"changes":[{"createdAt":"2024-05-01T08:00:00Z","data":{"a":{"c":2,"d":1},"b":1},"deleted":false,"expectedVersion":null,"id":"c1","kind":"task"}],"deviceId":"d1","operationId":"o1"})");

    Entity entity{"e1",  "task", 2, payload::parse_json_text(R"({"b":"é\"","a":1})").value(),
                  false, T,      T};
    EXPECT_EQ(
        write_entity_list_text({entity}),
        R"([{"id":"e1","kind":"task","version":2,"data":{"a":1,"b":"é\""},"deleted":false,"createdAt":"2024-05-01T08:00:00Z","updatedAt":"2024-05-01T08:00:00Z"}])");
    EXPECT_EQ(write_entity_list_text({}), "[]");
}

struct ReadCase {
    const char* name;
    // One signature for the readers of all record types, so that the table can mix them.
    std::function<bool(std::string_view)> reader;
    std::string text;
    bool ok;
};

// An entity complete except for its version. The caller adds that, and may add a repeated or
// unknown member to it.
std::string entity_with(std::string_view members) {
    return R"({"id":"e","kind":"k","data":{},"deleted":false,"createdAt":"c","updatedAt":"u",)" +
           std::string(members) + "}";
}

TEST(SyncRecords, ReadByTheProtocolRules) {
    const std::string feed = R"({"generation":"g","changes":[],"cursor":0,"hasMore":false})";
    // An array must give every declared member in order: a change takes seven elements, not six or
    // eight, though its object form may omit the optional ones. A version must be written as an
    // integer, so 12.0 and 5e0 are refused in spite of their whole values, and 9223372036854775807
    // is the largest that fits. Names match by exact case, a repeated member is refused and an
    // unknown one skipped, but even a skipped one must be valid UTF-8.
    const std::vector<ReadCase> cases = {
        {"change array of 6", reads<Change>, R"(["c1","task",null,{},false,"t"])", false},
        {"change array of 7", reads<Change>, R"(["c1","task",null,{},false,"t",null])", true},
        {"change array of 8", reads<Change>, R"(["c1","task",null,{},false,"t",null,1])", false},
        {"change without data", reads<Change>,
         R"({"id":"c","kind":"k","deleted":false,"createdAt":"t"})", false},
        {"version 12.0", reads<Entity>, entity_with(R"("version":12.0)"), false},
        {"version \"12\"", reads<Entity>, entity_with(R"("version":"12")"), false},
        {"version 5e0", reads<Entity>, entity_with(R"("version":5e0)"), false},
        {"version null", reads<Entity>, entity_with(R"("version":null)"), false},
        {"version beyond i64", reads<Entity>, entity_with(R"("version":9223372036854775808)"),
         false},
        {"version at i64 max", reads<Entity>, entity_with(R"("version":9223372036854775807)"),
         true},
        {"id twice", reads<Entity>, entity_with(R"("version":1,"id":"f")"), false},
        {"Version in other letter case", reads<Entity>, entity_with(R"("Version":3)"), false},
        {"unknown member skipped", reads<Entity>,
         entity_with(R"("version":1,"foo":[1,{"x":null}])"), true},
        {"data null", reads<Entity>,
         R"({"id":"e","kind":"k","version":1,"data":null,"deleted":false,"createdAt":"c","updatedAt":"u"})",
         true},
        {"entity array form", reads<Entity>, R"(["e","k",1,{},false,"c","u"])", true},
        {"feed as array", reads_feed, R"(["g",[],0,false])", false},
        {"feed nested page", reads_feed,
         R"({"generation":"g","page":{"changes":[],"cursor":0,"hasMore":false}})", false},
        {"feed extra member, negative cursor", reads_feed,
         R"({"generation":"g","changes":[],"cursor":-4,"hasMore":false,"x":1})", true},
        {"feed then blanks", reads_feed, feed + " \r\n\t", true},
        {"feed then x", reads_feed, feed + " x", false},
        {"feed with a batch in array form", reads_feed,
         R"({"generation":"g","changes":[[[)" + E1 + R"(],1,"o","d"]],"cursor":1,"hasMore":true})",
         true},
        {"snapshot array", reads<Snapshot>, R"([[],0,"g",false,""])", true},
        {"snapshot without nextId", reads<Snapshot>,
         R"({"entities":[],"cursor":0,"generation":"g","hasMore":false})", false},
        {"receipt object", reads<EntityReceipt>, R"({"entities":[)" + E1 + R"(],"generation":"g"})",
         true},
        {"receipt array", reads<EntityReceipt>, "[[" + E1 + R"(],"g"])", true},
        {"receipt with a bad entity", reads<EntityReceipt>,
         R"({"entities":[{"id":"x"}],"generation":"g"})", false},
        {"command extra member", reads<SyncCommand>,
         R"({"operationId":"o1","deviceId":"d1","changes":[],"x":{}})", true},
        {"command array", reads<SyncCommand>, R"(["o1","d1",[]])", true},
        {"command changes null", reads<SyncCommand>,
         R"({"operationId":"o1","deviceId":"d1","changes":null})", false},
        {"batch array", reads<Batch>, "[[" + E2 + R"(],3,"o","d"])", true},
        {"invalid UTF-8 in a text", reads<Entity>, entity_with("\"version\":1,\"x\":\"\xff\""),
         false},
        {"a bare string", reads<Entity>, R"("e")", false},
    };
    // EXPECT with the name, so that one wrong case does not hide the ones after it.
    for (const ReadCase& c : cases) EXPECT_EQ(c.reader(c.text), c.ok) << c.name;
}

TEST(SyncRecords, OptionalMembersMissingOrNullReadAlike) {
    auto missing = payload::decode_text<Change>(
        R"({"id":"c1","kind":"task","data":{},"deleted":false,"createdAt":"t"})");
    auto null = payload::decode_text<Change>(
        R"({"createdAt":"t","baseData":null,"id":"c1","kind":"task","expectedVersion":null,"data":{},"deleted":false})");
    // Both must have been read before they are dereferenced below.
    ASSERT_TRUE(missing && null);
    EXPECT_FALSE(missing->expected_version || missing->base_data);
    // The second text also has its members in another order, which must leave no trace in the
    // writing.
    EXPECT_EQ(payload::write_text(*missing), payload::write_text(*null));

    // An array cannot leave a member out, so null is its only way to say absent.
    auto array = payload::decode_text<Change>(R"(["c1","task",null,{},false,"t",null])");
    ASSERT_TRUE(array);
    EXPECT_FALSE(array->expected_version || array->base_data);
    EXPECT_EQ(payload::write_text(*array), payload::write_text(*missing));
}

TEST(SyncRecords, NestingUpTo127LevelsWithTheOutermostCounted) {
    // The entity itself is the first level; its data adds the rest.
    auto nested = [](int levels) {
        // The entity uses up one level: nested(127) holds 126 arrays and reads, nested(128) holds
        // 127 and does not. The skipped member below has 127 arrays as well, which makes 128 with
        // the entity.
        const int inner = levels - 1;
        return R"({"id":"e","kind":"k","version":1,"deleted":false,"createdAt":"c","updatedAt":"u","data":)" +
               std::string(inner, '[') + std::string(inner, ']') + "}";
    };
    EXPECT_TRUE(reads<Entity>(nested(127)));
    EXPECT_FALSE(reads<Entity>(nested(128)));
    // The same limit holds inside a skipped member.
    EXPECT_FALSE(reads<Entity>(
        entity_with(R"("version":1,"x":)" + std::string(127, '[') + std::string(127, ']'))));
}

struct ConflictCase {
    const char* name;
    std::string body;  // empty: the body could not be read
    std::string code;
    // No value means that nothing is kept, which differs from "[]", a list the service sent empty.
    std::optional<std::string> copy;
};

TEST(SyncRecords, RefusedOperationBodyReducedToCodeMessageAndServiceCopy) {
    // The expected copies come from the writer and not from the fixture texts, since E2 changes
    // when it is written.
    const std::string both = write_entity_list_text(
        {*payload::decode_text<Entity>(E1), *payload::decode_text<Entity>(E2)});
    const std::string one = write_entity_list_text({*payload::decode_text<Entity>(E1)});
    // The code is the error member if that is a string, even an empty one, and CONFLICT otherwise.
    // The copy comes from entities whenever that member exists, so null or an object there yields
    // no copy and current is not tried; current counts only without it. One element that does not
    // read drops the whole list.
    const std::vector<ConflictCase> cases = {
        {"unreadable", "", "CONFLICT", std::nullopt},
        {"array", "[]", "CONFLICT", std::nullopt},
        {"entities", R"({"error":"INVALID_GRAPH","entities":[)" + E1 + "," + E2 + "]}",
         "INVALID_GRAPH", both},
        {"numeric error", R"({"error":5})", "CONFLICT", std::nullopt},
        {"empty error, current", R"({"error":"","current":[)" + E1 + "]}", "", one},
        {"invalid cursor", R"({"error":"INVALID_CURSOR"})", "INVALID_CURSOR", std::nullopt},
        {"entities null", R"({"entities":null,"current":[)" + E1 + "]}", "CONFLICT", std::nullopt},
        {"entities object", R"({"entities":{},"current":[)" + E1 + "]}", "CONFLICT", std::nullopt},
        {"current only", R"({"current":[)" + E1 + "]}", "CONFLICT", one},
        {"an element that does not read", R"({"entities":[)" + E1 + R"(,{"id":"x"}]})", "CONFLICT",
         std::nullopt},
        {"empty list", R"({"error":"STALE","entities":[]})", "STALE", "[]"},
    };
    for (const ConflictCase& c : cases) {
        // An empty object takes the place of a body that could not be read, so this case goes
        // through the same defaults as a body without members.
        const payload::Json body =
            c.body.empty() ? payload::Json::object() : payload::parse_json_text(c.body).value();
        const SyncConflict conflict = reduce_conflict_body(body);
        EXPECT_EQ(conflict.code, c.code) << c.name;
        // The code is put into the message unchanged, so an empty one leaves the brackets empty.
        EXPECT_EQ(conflict.message, "服务拒绝这一批修改（" + c.code + "），本机内容已保留")
            << c.name;
        EXPECT_EQ(conflict.service_copy, c.copy) << c.name;
    }
    // The copy is written by the writing rules, not passed on as received.
    EXPECT_NE(both.find(R"("data":{"z":[1,{"a":1,"b":2}]})"), std::string::npos);
}

}  // namespace
