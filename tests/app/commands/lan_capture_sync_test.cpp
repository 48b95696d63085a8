// The sync status and the older capture-text sync through the dispatcher, on a workspace database
// at the newest version, with the clock fixed at 2026-01-05T08:00:00.123Z.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "app/commands/planning_commands_fixture.h"
#include "app/dispatcher.h"
#include "runtime/clock.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// An owner id that belongs to no profile row. Inserting a capture under it breaks the foreign key,
// so the one test that uses it turns the key checks off around the insert.
constexpr const char* kOwnerLess = "nothing of the owner";
// The fixed instant as the commands write it: three fraction digits and a numeric `+00:00` offset,
// not `Z`. Stored times are compared with this text whole.
constexpr const char* kNowText = "2026-01-05T08:00:00.123+00:00";
constexpr const char* kC1 = "3f1c0a52-7a5e-4d0b-9a61-0c4b8f2d1e01";
constexpr const char* kO1 = "9b2e6d14-3c7f-4a85-b0d2-5e1f7a3c9d01";
constexpr const char* kO2 = "9b2e6d14-3c7f-4a85-b0d2-5e1f7a3c9d02";
constexpr const char* kO3 = "9b2e6d14-3c7f-4a85-b0d2-5e1f7a3c9d03";

// The refusals are compared as whole strings, `ERR:` prefix included, so rewording one in a
// command fails the tests that expect it.
constexpr const char* kInvalidOperation = "ERR:操作标识无效";
constexpr const char* kInvalidText = "ERR:请填写 1–100000 字符原文";
constexpr const char* kReused = "ERR:重试操作内容不一致";
constexpr const char* kStaleEdit = "ERR:原文已更新，请重新打开后编辑；草稿仍保留";
constexpr const char* kNoCopy = "ERR:请等待服务端冲突版本到达";
constexpr const char* kBadCopy = "ERR:冲突内容无效";
constexpr const char* kChanged = "ERR:冲突内容已更新，请刷新后再次选择";

// The service's copy of C1 at version 5. Some tests derive variants from it by replacing `服务` or
// `"deleted":false` as text, so the spelling and the lack of spaces matter: a pattern that no
// longer matches would leave the copy unchanged without an error.
constexpr const char* kRemote =
    R"({"id":"3f1c0a52-7a5e-4d0b-9a61-0c4b8f2d1e01","version":5,"rawText":"服务",)"
    R"("deleted":false,"updatedAt":"2024-05-01T00:00:00Z"})";

// Builds texts at the length limit. The limit counts characters, not bytes: 100000 times `汉` is
// 300000 bytes of UTF-8 and is still accepted.
std::string repeated(const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

class LanCaptureSync : public planning_test::CommandFixture {
  protected:
    // The clock is fixed before the base set-up runs, so a time read during that set-up is already
    // the fixed one.
    void SetUp() override {
        set_fixed_time(
            Instant{std::chrono::sys_days{std::chrono::January / 5 / 2026} + 8h + 123ms});
        CommandFixture::SetUp();
    }
    void TearDown() override {
        // Only a failed open of the database handle ever writes the storage-error log.
        EXPECT_TRUE(log_lines().empty());
        // The fixed time is set through a free function and outlives this object. Clearing it
        // gives the tests that run later in the process the real clock again.
        set_fixed_time(std::nullopt);
    }

    // Puts a capture in place without going through a command, so no event or log row comes with
    // it. The arguments go between single quotes unescaped; a quote in a text would end the SQL
    // literal.
    void capture(const std::string& id, const std::string& text, int version = 0,
                 const std::string& owner = "$OWNER") {
        sql("INSERT INTO captures(id,owner_id,raw_text,version,created_at) VALUES('" + id + "','" +
            owner + "','" + text + "'," + std::to_string(version) + ",'2026-01-01T00:00:00Z')");
    }
    // Queues a row for a capture id. An absent `remote` is stored as SQL NULL, which the commands
    // treat as "no copy yet", unlike a text that does not read as a copy. `conflict` 0 makes a row
    // that waits without being in conflict. The capture itself need not exist.
    void pending(const std::string& id, const std::optional<std::string>& remote,
                 int conflict = 1) {
        sql("INSERT INTO lan_pending(id,payload,conflict,remote) VALUES('" + id +
            R"(','{"rawText":"本机","deleted":false}',)" + std::to_string(conflict) + "," +
            (remote ? "'" + *remote + "'" : "NULL") + ")");
    }
    // C1 holds "本机" at version 2, with the service's copy R (or `remote`) in conflict.
    void conflict_fixture(const std::optional<std::string>& remote = kRemote) {
        capture(kC1, "本机", 2);
        pending(kC1, remote);
    }

    // Sends one edit and gives back `null` on success or the `ERR:` sentence. `expected` is the
    // version the editor opened; the edit goes through when the stored version still equals it,
    // and raises it by one.
    std::string edit(const std::string& operation, std::int64_t expected, const std::string& text,
                     const std::string& id = kC1) {
        return call("lan_capture_edit", json{{"operationId", operation},
                                             {"id", id},
                                             {"expectedVersion", expected},
                                             {"rawText", text}}
                                            .dump());
    }
    // Settles the conflict of C1. `remote_version` and `local_text` say which two sides the user
    // was shown; the command refuses when either differs from what is stored now. `keep_copy` asks
    // for the local text to live on as a new capture.
    std::string resolve(const std::string& operation, std::int64_t remote_version,
                        const std::string& local_text, bool keep_copy) {
        return call("lan_sync_resolve", json{{"operationId", operation},
                                             {"id", kC1},
                                             {"remoteVersion", remote_version},
                                             {"localText", local_text},
                                             {"keepCopy", keep_copy}}
                                            .dump());
    }

    std::vector<std::string> rows(const std::string& query) {
        return store_test::row_values(*db_->pool, query);
    }
    // Every row of the tables these commands read or write.
    std::string everything() {
        // The queries have a fixed order, so two dumps are equal exactly when the rows are. Tests
        // take one before a refused or repeated call and compare it with one taken after.
        std::string dump;
        for (const char* query :
             {"SELECT * FROM captures ORDER BY id", "SELECT * FROM content_events ORDER BY id",
              "SELECT * FROM lan_capture_edits ORDER BY operation_id",
              "SELECT * FROM lan_shadow ORDER BY id", "SELECT * FROM lan_pending ORDER BY id",
              "SELECT * FROM sync_outbox ORDER BY rowid"}) {
            dump += store_test::dump_rows(*db_->pool, query) + "\n";
        }
        return dump;
    }
};

TEST_F(LanCaptureSync, EditReplacesTheRawTextOnceWithItsEventAndLog) {
    capture(kC1, "旧");
    // The outer spaces have to survive: blank texts are refused, but an accepted text is stored
    // untrimmed, in the capture, the event and the log alike.
    const std::string text = "  新文本 ";
    EXPECT_EQ(edit(kO1, 0, text), "null");
    EXPECT_EQ(rows("SELECT raw_text,version FROM captures"), std::vector<std::string>{text + "|1"});
    // The event takes the operation id as its own id. Its payload holds both texts, with `after`
    // ahead of `before` because the members are sorted.
    EXPECT_EQ(rows("SELECT * FROM content_events"),
              std::vector<std::string>{
                  std::string(kO1) + "|" + db_->owner_id + "|" + kC1 + "|capture_raw_edited|" +
                  kNowText + R"(|{"after":{"rawText":"  新文本 "},"before":{"rawText":"旧"}})"});
    // The log stores the request as the array of id, expected version and text. A later call with
    // the same operation id is compared with this, which is how a replay is told from a reused id.
    EXPECT_EQ(rows("SELECT * FROM lan_capture_edits"),
              std::vector<std::string>{std::string(kO1) + "|[\"" + kC1 + "\",0,\"" + text + "\"]"});
    EXPECT_EQ(number("SELECT count(*) FROM sync_outbox"), 0);

    // A replay writes nothing, also after the capture changed again: the replay test comes
    // before the version test.
    EXPECT_EQ(edit(kO1, 0, text), "null");
    // This edit moves the capture from version 1 to 2. The replay below still says version 0, so
    // it would get the stale-edit answer if versions were compared first.
    EXPECT_EQ(edit(kO2, 1, "第三版"), "null");
    const std::string after = everything();
    EXPECT_EQ(edit(kO1, 0, text), "null");
    EXPECT_EQ(everything(), after);
    EXPECT_EQ(number("SELECT count(*) FROM content_events WHERE id='" + std::string(kO1) + "'"), 1);

    // The same id with any other content is refused.
    EXPECT_EQ(edit(kO1, 0, "x"), kReused);
    EXPECT_EQ(edit(kO1, 1, text), kReused);
    EXPECT_EQ(everything(), after);
}

// Three spellings of a UUID pass: braces with upper-case digits, a lower-case `urn:uuid:` prefix,
// and 32 digits without hyphens. The texts cover the upper length limit, a leading line break and
// ideographic spaces at both ends.
TEST_F(LanCaptureSync, EditAcceptsEveryUuidFormAndTheLongestText) {
    capture(kC1, "旧");
    const std::string hex = "9b2e6d143c7f4a85b0d25e1f7a3c9d0a";
    struct Case {
        std::string operation;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"{9B2E6D14-3C7F-4A85-B0D2-5E1F7A3C9D04}", repeated("汉", 100000)},
        {"urn:uuid:9b2e6d14-3c7f-4a85-b0d2-5e1f7a3c9d05", "\n文"},
        {hex, "　x　"},
    };
    // Each successful edit raises the stored version by one, so the three cases send 0, 1 and 2
    // against the same capture.
    std::int64_t version = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(edit(c.operation, version++, c.text), "null") << c.operation;
        EXPECT_EQ(text("SELECT raw_text FROM captures"), c.text) << c.operation;
    }
    // The log keeps the operation id as sent.
    EXPECT_EQ(number("SELECT count(*) FROM lan_capture_edits WHERE operation_id='" + hex + "'"), 1);
}

TEST_F(LanCaptureSync, EditRefusalsWriteNothing) {
    capture(kC1, "旧");
    capture("3f1c0a52-7a5e-4d0b-9a61-0c4b8f2d1e02", "同步删除");
    // The row stays in the table with its text and version 0. An edit that names the right version
    // must still be refused because of this flag.
    sql("UPDATE captures SET sync_deleted=1 WHERE id='3f1c0a52-7a5e-4d0b-9a61-0c4b8f2d1e02'");
    const std::string before = everything();
    struct Case {
        const char* name;
        json args;
        std::string answer;
    };
    // `expected` is JSON here, not an integer as in `edit`, so that a case can send `1.0` or `"1"`
    // and reach the argument decoder with the wrong type.
    auto args = [](const std::string& operation, const json& expected, const std::string& text,
                   const std::string& id = kC1) {
        return json{{"operationId", operation},
                    {"id", id},
                    {"expectedVersion", expected},
                    {"rawText", text}};
    };
    const std::string version_error =
        "ERR:invalid args `expectedVersion` for command `lan_capture_edit`: ";
    // The blank case mixes a space, a line break, U+3000 and U+00A0, so more than ASCII white
    // space counts as blank. A stale version, an unknown id and a capture deleted through sync
    // share one answer. `1.0` is refused by its type although its value is whole.
    const std::vector<Case> cases = {
        {"operation id not a UUID", args("x", 0, "新"), kInvalidOperation},
        {"upper-case URN prefix", args("URN:UUID:9b2e6d14-3c7f-4a85-b0d2-5e1f7a3c9d01", 0, "新"),
         kInvalidOperation},
        {"only white space", args(kO1, 0, " \n\u3000\u00a0"), kInvalidText},
        {"empty", args(kO1, 0, ""), kInvalidText},
        {"100,001 characters", args(kO1, 0, repeated("汉", 100001)), kInvalidText},
        {"stale version", args(kO1, 5, "新"), kStaleEdit},
        {"unknown capture", args(kO1, 0, "新", "3f1c0a52-7a5e-4d0b-9a61-0c4b8f2d1eff"), kStaleEdit},
        {"deleted through sync", args(kO1, 0, "新", "3f1c0a52-7a5e-4d0b-9a61-0c4b8f2d1e02"),
         kStaleEdit},
        {"version with a decimal point", args(kO1, 1.0, "新"),
         version_error + "invalid type: floating point `1.0`, expected i64"},
        {"version as text", args(kO1, "1", "新"),
         version_error + "invalid type: string \"1\", expected i64"},
    };
    // The cases share one database and one `before`, and most share an operation id. That works
    // because a refusal does not record the id; otherwise a later case would answer that the id
    // was reused.
    for (const auto& c : cases) {
        EXPECT_EQ(call("lan_capture_edit", c.args.dump()), c.answer) << c.name;
        EXPECT_EQ(everything(), before) << c.name;
    }
}

TEST_F(LanCaptureSync, ResolveTakesTheServiceCopyAndKeepsTheLocalText) {
    conflict_fixture();
    EXPECT_EQ(resolve(kO2, 5, "本机", true), "null");

    // The local version counts local changes: it goes from 2 to 3 and does not jump to the
    // service's 5. The 5 is kept in `lan_shadow`, checked below.
    EXPECT_EQ(rows("SELECT raw_text,sync_deleted,version FROM captures WHERE id='" +
                   std::string(kC1) + "'"),
              std::vector<std::string>{"服务|0|3"});
    // The kept copy gets a fresh id, so it is found as the capture that is not C1.
    const auto copy = rows(
        "SELECT id,raw_text,version,state,created_at,sync_deleted FROM captures "
        "WHERE id<>'" +
        std::string(kC1) + "'");
    ASSERT_EQ(copy.size(), 1u);
    const std::string copy_id = copy[0].substr(0, 36);
    // A random UUID in lower case: version digit 4 and a variant digit of 8, 9, a or b. It differs
    // on each run, so the rest of the row is compared without it.
    EXPECT_TRUE(std::regex_match(
        copy_id,
        std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // The copy starts as a new capture would: version 0, pending, created at the fixed instant and
    // not deleted.
    EXPECT_EQ(copy[0].substr(36), std::string("|本机|0|pending|") + kNowText + "|0");
    EXPECT_EQ(rows("SELECT * FROM lan_shadow"),
              std::vector<std::string>{std::string(kC1) + "|5|服务|0"});
    EXPECT_EQ(number("SELECT count(*) FROM lan_pending"), 0);

    // The expected record with `C1` and `K` as short marks for the two ids, filled in below. The
    // members stand in sorted order because the stored text is compared byte for byte. `decision`
    // is the part a replay is checked against.
    const std::string record =
        R"({"after":{"deleted":false,"id":"C1","rawText":"服务","updatedAt":"2024-05-01T00:00:00Z",)"
        R"("version":5},"before":{"rawText":"本机"},"captureId":"C1","copyId":"K",)"
        R"("decision":["C1",5,"本机",true],"keepCopy":true,"kind":"sync_conflict_resolution"})";
    std::string expected = record;
    // The search starts from the beginning after each replacement. It ends because the id put in
    // is lower case and holds no `C1` of its own.
    for (auto at = expected.find("C1"); at != std::string::npos; at = expected.find("C1"))
        expected.replace(at, 2, kC1);
    expected.replace(expected.find("\"K\""), 3, "\"" + copy_id + "\"");
    EXPECT_EQ(rows("SELECT * FROM lan_capture_edits"),
              std::vector<std::string>{std::string(kO2) + "|" + expected});
    // The event and the log carry the same payload text under the same operation id.
    EXPECT_EQ(rows("SELECT * FROM content_events"),
              std::vector<std::string>{std::string(kO2) + "|" + db_->owner_id + "|" + kC1 +
                                       "|capture_sync_resolved|" + kNowText + "|" + expected});

    // A replay writes nothing although the conflict is gone; a new id finds no conflict.
    const std::string after = everything();
    EXPECT_EQ(resolve(kO2, 5, "本机", true), "null");
    EXPECT_EQ(everything(), after);
    // The pending row is gone, so an id that is not in the log gets as far as looking for the
    // conflict and finds none. The logged id above was answered before that step.
    EXPECT_EQ(resolve(kO3, 5, "本机", true), kNoCopy);
    EXPECT_EQ(everything(), after);
}

TEST_F(LanCaptureSync, ResolveWithoutACopyCreatesNoCapture) {
    conflict_fixture();
    EXPECT_EQ(resolve(kO2, 5, "本机", false), "null");
    EXPECT_EQ(number("SELECT count(*) FROM captures"), 1);
    const json record = json::parse(text("SELECT payload FROM lan_capture_edits"));
    // `copyId` stays in the record as null when no copy was asked for, and the decision ends in
    // `false`. A retry with `keepCopy` true would therefore be a different request.
    EXPECT_TRUE(record.at("copyId").is_null());
    EXPECT_EQ(record.at("decision"),
              json::parse(std::string("[\"") + kC1 + "\",5,\"本机\",false]"));
}

TEST_F(LanCaptureSync, ResolveRefusalsWriteNothing) {
    struct Case {
        const char* name;
        // Held as a function so that the rows are written inside the loop, after the tables have
        // been cleared, and not while the table of cases is built.
        std::function<void()> setup;
        std::string operation;
        std::int64_t remote_version;
        std::string local_text;
        std::string answer;
    };
    // Two spaces replace the service text. The copy still reads as valid, so the refusal comes
    // later, from the CHECK constraint when the capture is written.
    const std::string blank_remote =
        std::regex_replace(std::string(kRemote), std::regex("服务"), "  ");
    // Several cases show the order of the checks or how states are told apart. A NULL copy, a
    // missing pending row and a row not in conflict all answer that the copy has yet to arrive,
    // while a copy that cannot be read has its own answer. A missing capture and a blank service
    // text surface as database errors.
    const std::vector<Case> cases = {
        {"remote version moved on", [this] { conflict_fixture(); }, kO2, 4, "本机", kChanged},
        {"local text changed", [this] { conflict_fixture(); }, kO2, 5, "别的", kChanged},
        {"copy not a LanCapture", [this] { conflict_fixture("nope"); }, kO2, 5, "本机", kBadCopy},
        {"copy missing a key",
         [this] { conflict_fixture(R"({"id":"c","version":5,"rawText":"服务","deleted":false})"); },
         kO2, 5, "本机", kBadCopy},
        {"no pending row", [this] { capture(kC1, "本机", 2); }, kO2, 5, "本机", kNoCopy},
        {"remote NULL", [this] { conflict_fixture(std::nullopt); }, kO2, 5, "本机", kNoCopy},
        {"not in conflict",
         [this] {
             capture(kC1, "本机", 2);
             pending(kC1, kRemote, 0);
         },
         kO2, 5, "本机", kNoCopy},
        {"operation id of an edit",
         [this] {
             // The conflict is in place and would settle under a new id; the logged edit under
             // this id is what stops it. Its payload is an array, so it has no `decision` to
             // match.
             conflict_fixture();
             sql(std::string("INSERT INTO lan_capture_edits VALUES('") + kO1 + "','[\"" + kC1 +
                 "\",0,\"本机\"]')");
         },
         kO1, 5, "本机", kReused},
        {"operation id not a UUID", [this] { conflict_fixture(); }, "x", 5, "本机",
         kInvalidOperation},
        {"capture missing", [this] { pending(kC1, kRemote); }, kO2, 5, "本机",
         "ERR:no rows returned by a query that expected to return at least one row"},
        {"blank service text", [&] { conflict_fixture(blank_remote); }, kO2, 5, "本机",
         "ERR:error returned from database: (code: 275) CHECK constraint failed: "
         "trim(raw_text) <> ''"},
    };
    for (const auto& c : cases) {
        // The tables that the set-ups fill are emptied between cases, so one case's capture or
        // logged id cannot collide with the next.
        sql("DELETE FROM captures; DELETE FROM lan_pending; DELETE FROM lan_capture_edits");
        c.setup();
        // Taken after the set-up, so the comparison covers just the command. For the blank service
        // text it also shows that a failure inside the database leaves no partial change behind.
        const std::string before = everything();
        EXPECT_EQ(resolve(c.operation, c.remote_version, c.local_text, true), c.answer) << c.name;
        EXPECT_EQ(everything(), before) << c.name;
    }
    // A copy that does not read still lists, with "remote" null.
    sql("DELETE FROM captures; DELETE FROM lan_pending; DELETE FROM lan_capture_edits");
    conflict_fixture("nope");
    EXPECT_EQ(call("lan_sync_conflicts", "{}"),
              std::string(R"([{"id":")") + kC1 + R"(","localText":"本机","remote":null}])");
}

TEST_F(LanCaptureSync, ResolveArgumentsAreCheckedBeforeTheDatabase) {
    conflict_fixture();
    const std::string before = everything();
    // The arguments are written by hand because a JSON library would not keep the spelling `5e0`.
    // The stored copy is at version 5, so a decoder that took any of these as 5 would settle the
    // conflict and change the dump.
    for (const char* version : {"5.0", "5e0", "\"5\""}) {
        const std::string args = std::string(R"({"operationId":")") + kO2 + R"(","id":")" + kC1 +
                                 R"(","remoteVersion":)" + version +
                                 R"(,"localText":"本机","keepCopy":true})";
        EXPECT_TRUE(call("lan_sync_resolve", args)
                        .starts_with("ERR:invalid args `remoteVersion` for command "
                                     "`lan_sync_resolve`: invalid type: "))
            << version;
    }
    EXPECT_EQ(everything(), before);
}

TEST_F(LanCaptureSync, TheTwoWritesRefuseEachOthersOperationIds) {
    conflict_fixture();
    EXPECT_EQ(resolve(kO2, 5, "本机", false), "null");
    // The stored resolution record never equals an edit request.
    EXPECT_EQ(edit(kO2, 3, "新"), kReused);
    EXPECT_EQ(edit(kO1, 3, "新"), "null");
    // The conflict is already settled, so this also shows that the log is consulted before the
    // pending row: otherwise the answer would be that no copy has arrived.
    EXPECT_EQ(resolve(kO1, 5, "本机", false), kReused);
    // A resolution compares its decision as a JSON value: a stored 5.0 is not 5.
    sql(std::string("INSERT INTO lan_capture_edits VALUES('") + kO3 + R"(','{"decision":[")" + kC1 +
        R"(",5.0,"本机",false]}'))");
    EXPECT_EQ(resolve(kO3, 5, "本机", false), kReused);
    // Extra spaces and a further member `x` do not count, as the decision is parsed before it is
    // compared. With 5 as an integer it matches, and the call is a replay answering `null`.
    sql(std::string(R"(UPDATE lan_capture_edits SET payload='{"decision":[ ")") + kC1 +
        R"(" , 5,"本机",false],"x":1}' WHERE operation_id=')" + kO3 + "'");
    EXPECT_EQ(resolve(kO3, 5, "本机", false), "null");
}

TEST_F(LanCaptureSync, AServiceCopyMarkedDeletedHidesTheCaptureFromEdits) {
    conflict_fixture(std::regex_replace(std::string(kRemote), std::regex("\"deleted\":false"),
                                        "\"deleted\":true"));
    EXPECT_EQ(resolve(kO2, 5, "本机", false), "null");
    // The service's text is taken over together with its deletion mark: the row remains, at
    // version 3, with `sync_deleted` 1.
    EXPECT_EQ(rows("SELECT raw_text,sync_deleted,version FROM captures"),
              std::vector<std::string>{"服务|1|3"});
    EXPECT_EQ(rows("SELECT * FROM lan_shadow"),
              std::vector<std::string>{std::string(kC1) + "|5|服务|1"});
    // The version given is the current one, so the refusal comes from the deletion mark.
    EXPECT_EQ(edit(kO3, 3, "新"), kStaleEdit);
}

TEST_F(LanCaptureSync, ConflictsListTheOwnersCapturesWithTheStoredCopy) {
    EXPECT_EQ(call("lan_sync_conflicts", "{}"), "[]");
    conflict_fixture();
    // The copy's members come out sorted, not in the order `kRemote` stores them, because the
    // stored text is parsed and written anew.
    const std::string listed = std::string(R"([{"id":")") + kC1 +
                               R"(","localText":"本机","remote":{"deleted":false,"id":")" + kC1 +
                               R"(","rawText":"服务","updatedAt":"2024-05-01T00:00:00Z",)"
                               R"("version":5}}])";
    EXPECT_EQ(call("lan_sync_conflicts", "{}"), listed);

    // Another owner's capture and a missing capture are left out; a pending row out of
    // conflict too. Any JSON is passed on as read.
    sql("PRAGMA foreign_keys=OFF");
    capture("3f1c0a52-7a5e-4d0b-9a61-0c4b8f2d1e02", "别人", 0, kOwnerLess);
    sql("PRAGMA foreign_keys=ON");
    // The three rows added here each miss one condition: the first belongs to another owner, the
    // second has no capture, the third is not in conflict. The list must therefore equal the one
    // before.
    pending("3f1c0a52-7a5e-4d0b-9a61-0c4b8f2d1e02", kRemote);
    pending("3f1c0a52-7a5e-4d0b-9a61-0c4b8f2d1e03", kRemote);
    capture("3f1c0a52-7a5e-4d0b-9a61-0c4b8f2d1e04", "未冲突");
    pending("3f1c0a52-7a5e-4d0b-9a61-0c4b8f2d1e04", kRemote, 0);
    EXPECT_EQ(call("lan_sync_conflicts", "{}"), listed);
    // An array is valid JSON but no capture copy. Listing does not check the shape; it parses and
    // writes it again, which drops the space and sorts `a` before `b`.
    sql(R"(UPDATE lan_pending SET remote='[1, {"b":2,"a":null}]' WHERE id=')" + std::string(kC1) +
        "'");
    EXPECT_EQ(call("lan_sync_conflicts", "{}"),
              std::string(R"([{"id":")") + kC1 +
                  R"(","localText":"本机","remote":[1,{"a":null,"b":2}]}])");
}

TEST_F(LanCaptureSync, StatusAnswersTheRuntimesCopyUnderItsLock) {
    EXPECT_EQ(call("lan_sync_status", "{}"), R"({"state":"starting"})");
    {
        // The inner scope ends the exclusive lock before the next call. Held any longer, it would
        // make the command wait for this very thread.
        std::unique_lock write(state_ptr_->runtime.lock);
        state_ptr_->runtime.status =
            json{{"state", "offline"}, {"message", "m"}, {"entityPending", 2}};
    }
    EXPECT_EQ(call("lan_sync_status", "{}"),
              R"({"entityPending":2,"message":"m","state":"offline"})");

    // While the sync task replaces the document the command waits, then answers the new one.
    std::unique_lock write(state_ptr_->runtime.lock);
    // `std::launch::async` makes the command run on another thread at once. A deferred call would
    // start at `get` and the wait below would not report a timeout.
    auto answer = std::async(std::launch::async, [&] {
        return dispatch_and_wait(*state_ptr_, "lan_sync_status", "{}");
    });
    // This must not be an ASSERT. Leaving the test here would destroy `answer` before `write`; the
    // future's destructor waits for the command, which waits for the lock still held, and the test
    // would hang.
    EXPECT_EQ(answer.wait_for(200ms), std::future_status::timeout);
    state_ptr_->runtime.status = json{{"state", "online"}};
    // Released before `get`, as the command needs the lock to finish.
    write.unlock();
    const auto done = answer.get();
    ASSERT_TRUE(done.result) << done.result.error();
    EXPECT_EQ(*done.result, R"({"state":"online"})");
}

// The database file is a directory, so the shared handle cannot open it.
class LanSyncUnopenable : public AppFixture {
  protected:
    void SetUp() override {
        // The directory has to be there before `start`, so that the path is already taken when the
        // handle is first opened.
        std::filesystem::create_directories(directories().app_data / "tavrin.db");
        start();
    }
    // Gives the same form of answer as in the tests above, with failures prefixed by `ERR:`, so
    // the expected strings read alike.
    std::string call(std::string_view name, const std::string& args) {
        auto answer = dispatch_and_wait(*state_, name, args);
        return answer.result ? *answer.result : "ERR:" + answer.result.error();
    }
    // Reads one JSON object per line. A log file that does not exist gives an empty list, because
    // reading from an unopened stream fails at once; a line that is not JSON throws and fails the
    // test.
    std::vector<json> log_lines() {
        std::vector<json> lines;
        std::ifstream in(state_->database.log_file);
        for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
        return lines;
    }
};

TEST_F(LanSyncUnopenable, StatusAnswersAndTheOthersAnswerTheHandlesSentence) {
    // The status comes from the runtime's own copy, so it answers without opening the database and
    // leaves the log empty.
    EXPECT_EQ(call("lan_sync_status", "{}"), R"({"state":"starting"})");
    EXPECT_TRUE(log_lines().empty());
    const std::string sentence = "ERR:无法打开本机数据库，请检查目录权限和磁盘空间后重试。";
    EXPECT_EQ(call("lan_sync_conflicts", "{}"), sentence);
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["stage"], "open");

    EXPECT_EQ(
        call("lan_capture_edit",
             json{{"operationId", kO1}, {"id", kC1}, {"expectedVersion", 0}, {"rawText", "新"}}
                 .dump()),
        sentence);
    // The failed open is not remembered: the second command tries again and adds a second line.
    // The line for the edit also names its operation id.
    lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["stage"], "open");
    EXPECT_EQ(lines[1]["operationId"], kO1);
}

}  // namespace
