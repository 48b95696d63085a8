// Editing one strategy, decision or focus record through the dispatcher, on a workspace database
// at the newest version. The expected entity is always taken from the snapshot command's answer:
// the export adds members (`desktop`, `links`, `type`, ...) that the page never sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>

#include "app/commands/planning_commands_fixture.h"
#include "fuzz/entity_batch_checks.h"

namespace {

using nlohmann::json;

// An entity id and an operation id play different roles here: the entity id names the record, the
// operation id names one request. Both mirror and history rows are looked up by a column called
// `id`, so check which constant a query uses.
constexpr const char* kE = "a1b2c3d4-0000-4000-8000-000000000001";
constexpr const char* kOtherId = "a1b2c3d4-0000-4000-8000-000000000002";
constexpr const char* kMissingTask = "11111111-1111-4111-8111-000000000001";
constexpr const char* kO1 = "9b2e6d14-3c7f-4a85-b0d2-5e1f7a3c9d01";
constexpr const char* kO1Upper = "9B2E6D14-3C7F-4A85-B0D2-5E1F7A3C9D01";
constexpr const char* kO2 = "9b2e6d14-3c7f-4a85-b0d2-5e1f7a3c9d02";
constexpr const char* kO3 = "9b2e6d14-3c7f-4a85-b0d2-5e1f7a3c9d03";
constexpr const char* kTime = "2024-05-01T00:00:00.000Z";

// Answers are compared as whole strings, so a change of wording in the command has to be made here
// too.
constexpr const char* kInvalidOperation = "ERR:无效操作标识";
constexpr const char* kNotEditable = "ERR:不支持编辑此类同步实体";
constexpr const char* kInvalidEntity = "ERR:无效同步实体";
constexpr const char* kReused = "ERR:相同操作标识不能更改内容";
constexpr const char* kChanged = "ERR:内容已变化，请刷新后修改";
constexpr const char* kIdentityFixed = "ERR:实体创建时间及类型不可更改";
constexpr const char* kLinkMissing = "ERR:记录关联缺少目标";

// The defaults give a valid first version of a strategy: version 1, not deleted, both times equal.
// json objects keep their keys sorted, so the order written here doesn't affect any dumped text.
json entity(const std::string& id = kE, const std::string& kind = "strategy",
            json data = {{"body", "B"}, {"title", "T"}}) {
    return json{{"id", id},         {"kind", kind},       {"version", 1},      {"data", data},
                {"deleted", false}, {"createdAt", kTime}, {"updatedAt", kTime}};
}
// The seven values in declared order.
json as_array(const json& e) {
    // The array form carries no names, so a value is known by its position alone; swapping two of
    // them would change the request.
    return json::array({e["id"], e["kind"], e["version"], e["data"], e["deleted"], e["createdAt"],
                        e["updatedAt"]});
}
// The entity is taken by value, so the caller's copy stays as it was. Setting `data` replaces the
// whole object, not single members of it.
json with(json e, const std::string& member, const json& value) {
    e[member] = value;
    return e;
}
// Changes one nested member and keeps the rest of `data`, including what the export added, so an
// entity from exported() can be sent back with a single difference.
json with_body(json e, const std::string& body) {
    e["data"]["body"] = body;
    return e;
}

class LanEntityEdit : public planning_test::CommandFixture {
  protected:
    void TearDown() override {
        // Only a failed open of the database handle ever writes the storage-error log.
        EXPECT_TRUE(log_lines().empty());
    }

    // `expected` absent when none is given.
    std::string edit(const std::string& operation, const json& e,
                     const std::optional<json>& expected = json()) {
        // The default for `expected` is an optional holding json null, so a plain call sends
        // `"expected":null`, which claims that the entity doesn't exist yet. Passing std::nullopt
        // is what leaves the member out.
        json args{{"operationId", operation}, {"entity", e}};
        if (expected) args["expected"] = *expected;
        return call("lan_entity_edit", args.dump());
    }
    // The entity `id` as the snapshot command lists it, or null.
    json exported(const std::string& id = kE) {
        const std::string answer = call("lan_entity_snapshot", "{}");
        EXPECT_FALSE(answer.starts_with("ERR:")) << answer;
        for (const json& e : json::parse(answer)) {
            if (e["id"] == id) return e;
        }
        // Test for null before passing the result on as `expected`, since null there means a new
        // entity.
        return nullptr;
    }
    std::string dump() {
        auto connection = db_->pool->acquire();
        EXPECT_TRUE(connection);
        return fuzz_checks::batch_dump(connection->raw());
    }
    // This `version` is the mirror's own column, not the version sent in the entity: after
    // create_e() it is 0 although the request said 1.
    std::string mirror_row(const std::string& id = kE) {
        return text(
            "SELECT kind||'|'||version||'|'||data||'|'||deleted||'|'||created_at||'|'||"
            "updated_at FROM lan_entities WHERE id='" +
            id + "'");
    }
    // E created with O1, as the page creates a new strategy.
    void create_e() { ASSERT_EQ(edit(kO1, entity()), "null"); }
};

TEST_F(LanEntityEdit, RefusesBadRequestsBeforeAnyWrite) {
    const std::string before = dump();
    // The refusal isn't limited to the plain `task` kind: a `desktop_row` for the `labels` table
    // gets the same answer.
    const json labels_row =
        with(entity(kE, "desktop_row"), "data",
             {{"table", "labels"}, {"row", {{"id", kE}, {"name", "L"}, {"owner_id", "x"}}}});
    struct Case {
        json args;
        std::string answer;
    };
    // Version 0 is refused while the default 1 is accepted elsewhere. The array form has to fail
    // with the same answers as the object form, so both kinds of refusal appear in it too.
    const Case cases[] = {
        {{{"operationId", "abc"}, {"entity", entity()}}, kInvalidOperation},
        {{{"operationId", kO1}, {"entity", with(entity(), "kind", "task")}}, kNotEditable},
        {{{"operationId", kO1}, {"entity", labels_row}}, kNotEditable},
        {{{"operationId", kO1}, {"entity", with(entity(), "version", 0)}}, kInvalidEntity},
        {{{"operationId", kO1}, {"entity", as_array(with(entity(), "version", 0))}},
         kInvalidEntity},
        {{{"operationId", kO1},
          {"entity", as_array(with(entity(), "kind", "task"))},
          {"expected", nullptr}},
         kNotEditable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call("lan_entity_edit", c.args.dump()), c.answer) << c.args.dump();
    }
    // Only the start of this answer is fixed, up to the colon and space; the detail after it is
    // free to change.
    const std::string missing = call("lan_entity_edit", json{{"operationId", kO1}}.dump());
    EXPECT_TRUE(missing.starts_with("ERR:invalid args `entity` for command `lan_entity_edit`: "))
        << missing;
    // One comparison covers the six cases and the request without an entity, so a write by any of
    // them shows up here.
    EXPECT_EQ(dump(), before);
}

TEST_F(LanEntityEdit, CreatesAStrategyThroughTheBatch) {
    create_e();
    EXPECT_EQ(mirror_row(),
              std::string("strategy|0|{\"body\":\"B\",\"title\":\"T\"}|0|") + kTime + "|" + kTime);
    // The strategy is stored with record_type `note`. In SQL, joining NULL with || makes the whole
    // result NULL, hence ifnull around deleted_at.
    EXPECT_EQ(text(std::string("SELECT record_type||'|'||title||'|'||body||'|'||version||'|'||"
                               "ifnull(deleted_at,'NULL') FROM records WHERE id='") +
                   kE + "'"),
              "note|T|B|0|NULL");
    // The local payload keeps version 1 as sent, while the mirror row above holds 0.
    const json kept = json::parse(text(std::string("SELECT payload FROM lan_entity_local WHERE "
                                                   "id='") +
                                       kE + "'"));
    EXPECT_EQ(kept["id"], kE);
    EXPECT_EQ(kept["version"], 1);
    // The history row is keyed by the operation id and holds the request as compact text with
    // sorted keys, with `expected` written out as null.
    EXPECT_EQ(
        text(std::string("SELECT payload FROM lan_entity_history WHERE id='") + kO1 + "'"),
        R"({"entity":{"createdAt":"2024-05-01T00:00:00.000Z","data":{"body":"B","title":"T"},)"
        R"("deleted":false,"id":"a1b2c3d4-0000-4000-8000-000000000001","kind":"strategy",)"
        R"("updatedAt":"2024-05-01T00:00:00.000Z","version":1},"expected":null})");
    // The time comes from the clock, so only its shape is checked: a fraction of none, 3, 6 or 9
    // digits and the offset +00:00. A value ending in Z would fail.
    EXPECT_TRUE(std::regex_match(
        text(std::string("SELECT occurred_at FROM lan_entity_history WHERE id='") + kO1 + "'"),
        std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$)")));
    // Nothing is queued for the service: the next sync pass finds the change itself.
    EXPECT_EQ(number("SELECT count(*) FROM lan_entity_pending"), 0);
}

TEST_F(LanEntityEdit, ARepeatedRequestChangesNothing) {
    create_e();
    // The array form without `expected` is the same request.
    std::string before = dump();
    EXPECT_EQ(edit(kO1, as_array(entity()), std::nullopt), "null");
    EXPECT_EQ(dump(), before);

    const json current = exported();
    ASSERT_EQ(edit(kO2, with_body(current, "B2"), current), "null");
    before = dump();
    // E now has body B2, so comparing a null `expected` with it would give kChanged. The answer
    // null shows that the known operation is recognised first, and the dump shows that B isn't put
    // back.
    EXPECT_EQ(edit(kO1, entity()), "null");
    EXPECT_EQ(dump(), before);

    // The whole request counts as the operation's content: a version of 2 instead of 1, or an
    // `expected` that is no longer null, is enough to be refused.
    EXPECT_EQ(edit(kO1, with(entity(), "version", 2)), kReused);
    EXPECT_EQ(edit(kO1, entity(), entity()), kReused);
    // Another text form of the same UUID is another operation, which meets E as it is now.
    EXPECT_EQ(edit(kO1Upper, entity()), kChanged);
    EXPECT_EQ(dump(), before);
}

TEST_F(LanEntityEdit, ComparesTheExpectedLocalForm) {
    create_e();
    const json current = exported();
    // With a null here the edits below would turn into requests to create.
    ASSERT_FALSE(current.is_null());
    const std::string before = dump();
    // These four refusals share kO2 with different content, and none answers kReused, so a refused
    // operation doesn't use up its id. The first sends a null `expected` though E exists; the
    // second expects content for an id that has none.
    EXPECT_EQ(edit(kO2, current), kChanged);
    EXPECT_EQ(edit(kO2, with(entity(kOtherId), "data", {{"title", "X"}}), current), kChanged);
    // Here `expected` matches, so the request gets past that comparison and fails on the changed
    // identity instead.
    EXPECT_EQ(edit(kO2, with(current, "createdAt", "2024-05-02T00:00:00.000Z"), current),
              kIdentityFixed);
    EXPECT_EQ(edit(kO2, with(current, "kind", "decision"), current), kIdentityFixed);
    EXPECT_EQ(dump(), before);

    // Only kind, data and deleted are compared. Each edit sends the entity as listed, which the
    // batch may restate, so every case reads it again.
    const std::pair<const char*, json> seen[] = {{"version", 7},
                                                 {"createdAt", "2020-01-01T00:00:00Z"},
                                                 {"updatedAt", "2020-01-01T00:00:00Z"},
                                                 {"id", kOtherId}};
    // The counter gives the suffixes 11 to 14, which complete the last group of twelve digits and
    // stay clear of kO1 to kO3. It has to keep two digits for the id to remain a UUID.
    int operation = 10;
    for (const auto& [member, value] : seen) {
        const json now = exported();
        const std::string id = "9b2e6d14-3c7f-4a85-b0d2-5e1f7a3c9d" + std::to_string(++operation);
        // The member's name serves as the new body, so each round writes different text and the
        // next line proves that this very edit landed.
        EXPECT_EQ(edit(id, with_body(now, member), with(now, member, value)), "null") << member;
        EXPECT_EQ(exported()["data"]["body"], member);
    }
}

TEST_F(LanEntityEdit, NumbersOfAnotherKindDiffer) {
    const json focus = entity(kE, "focus", {{"title", "F"}, {"durationSeconds", 2}});
    ASSERT_EQ(edit(kO1, focus), "null");
    json expected = exported();
    // json's own == treats 2 and 2.0 as equal, so this check can't tell them apart. The command
    // can: 2.0 is dumped as `2.0`, stays a float, and no longer matches the stored integer.
    ASSERT_EQ(expected["data"]["durationSeconds"], 2);
    expected["data"]["durationSeconds"] = 2.0;
    EXPECT_EQ(edit(kO2, with_body(exported(), "x"), expected), kChanged);
}

TEST_F(LanEntityEdit, KeepsTheServiceVersionOfTheMirrorRow) {
    create_e();
    // As if the service had acknowledged E at version 3.
    sql(std::string("UPDATE lan_entities SET version=3 WHERE id='") + kE + "'");
    // Selecting every column also covers those that mirror_row() leaves out.
    const std::string whole_row = std::string("SELECT * FROM lan_entities WHERE id='") + kE + "'";
    const std::string before = store_test::dump_rows(*db_->pool, whole_row);
    const json current = exported();
    ASSERT_EQ(edit(kO2, with_body(current, "B2"), current), "null");
    // A strategy has no native key: the batch leaves native_table, native_key and local_data
    // alone, and the service's version and content are written back.
    EXPECT_EQ(store_test::dump_rows(*db_->pool, whole_row), before);
    // The new body lives in `records` and in the export, while the mirror row still holds B.
    EXPECT_EQ(text(std::string("SELECT body FROM records WHERE id='") + kE + "'"), "B2");
    EXPECT_EQ(exported()["data"]["body"], "B2");
}

TEST_F(LanEntityEdit, EditsANewEntityAgainBeforeTheServiceSawIt) {
    create_e();
    const std::string mirror_before = mirror_row();
    const json current = exported();
    ASSERT_EQ(edit(kO2, with_body(current, "B2"), current), "null");
    EXPECT_EQ(text(std::string("SELECT body FROM records WHERE id='") + kE + "'"), "B2");
    EXPECT_EQ(exported()["data"]["body"], "B2");
    // The same holds at version 0: the mirror keeps the content from the creation.
    EXPECT_EQ(mirror_row(), mirror_before);
}

TEST_F(LanEntityEdit, AFailedBatchLeavesNothingAndTheIdFresh) {
    const json linked = with(entity(), "data",
                             {{"title", "T"},
                              {"body", "B"},
                              {"links", {{{"targetType", "task"}, {"targetId", kMissingTask}}}}});
    const std::string before = dump();
    EXPECT_EQ(edit(kO1, linked), kLinkMissing);
    EXPECT_EQ(dump(), before);
    // Had the failed attempt been recorded, this repeat would answer null as a known operation; it
    // fails on the link again instead.
    EXPECT_EQ(edit(kO1, linked), kLinkMissing);
    EXPECT_EQ(dump(), before);
    // Once the task exists, the same request runs again from the start and lands.
    sql(std::string("INSERT INTO tasks(id,owner_id,title,status,source,created_at,version) "
                    "VALUES('") +
        kMissingTask + "','$OWNER','t','todo','temporary','" + kTime + "',1)");
    EXPECT_EQ(edit(kO1, linked), "null");
    EXPECT_EQ(number(std::string("SELECT count(*) FROM lan_entity_history WHERE id='") + kO1 + "'"),
              1);
}

TEST_F(LanEntityEdit, FocusRecordsHaveNoNativeRow) {
    const json focus = entity(kE, "focus", {{"title", "F"}, {"durationSeconds", 1530}});
    ASSERT_EQ(edit(kO1, focus), "null");
    EXPECT_EQ(number("SELECT count(*) FROM records"), 0);
    // A focus comes back with just the data that was sent, so the whole object can be compared.
    EXPECT_EQ(exported()["data"], focus["data"]);

    const json current = exported();
    // Only `data` is replaced; the other members stay as the export listed them, which keeps kind
    // and createdAt unchanged as an edit requires.
    json changed = with(current, "data", {{"title", "F2"}, {"durationSeconds", 1800}});
    ASSERT_EQ(edit(kO3, changed, current), "null");
    EXPECT_EQ(exported()["data"], changed["data"]);
}

}  // namespace
