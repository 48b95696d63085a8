// The sync pass against the loopback sync service, on real workspaces: the requests in the
// service's log, the binding, the fate of each sent operation by its reply, and the batch limit.
#include "lan_sync/sync_pass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/service_environment.h"
#include "fakes/sync_service.h"
#include "lan_sync/sync_workspace.h"
#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/entities/entity_changes.h"
#include "store/entities/entity_resolution.h"
#include "store/lan/entity_uploads.h"
#include "store/planning/capture.h"
#include "store/planning/planning_payloads.h"

namespace {

using nlohmann::json;
using sync_test::kToken;

// The account named by the pairing. The binding keeps it as remote_owner, beside the workspace's
// own owner_id.
constexpr const char* kOwner = "owner-w";
constexpr const char* kDevice = "dddddddd-0000-4000-8000-000000000001";
// 16 × 1024 × 1024 bytes, the largest reply the pass takes: a receipt padded to exactly this size
// settles its operation, and one byte more ends the pass with 同步响应过大.
constexpr std::size_t kBodyLimit = 16777216;

// Two valid entities as the record writer gives them, and their list's text.
constexpr const char* kE1 =
    R"({"id":"e1e1e1e1-0000-4000-8000-000000000001","kind":"task","version":3,)"
    R"("data":{"title":"甲"},"deleted":false,"createdAt":"2026-01-01T00:00:00Z",)"
    R"("updatedAt":"2026-01-02T00:00:00Z"})";
constexpr const char* kE2 =
    R"({"id":"e1e1e1e1-0000-4000-8000-000000000002","kind":"project","version":1,)"
    R"("data":{"name":"乙"},"deleted":true,"createdAt":"2026-01-01T00:00:00Z",)"
    R"("updatedAt":"2026-01-03T00:00:00Z"})";
// Also the exact text expected in the remote column after a refusal that carries these entities.
// The comparison holds because both fixtures are already compact and in the writer's member order;
// respacing or reordering them breaks it.
const std::string kE1E2 = std::string("[") + kE1 + "," + kE2 + "]";

// The i-th id of a prefix; ids of one prefix sort by `i`.
std::string numbered_id(const char* prefix, int i) {
    // Twelve digits and the terminating zero. The zero padding makes text order equal number
    // order: 2 ends in 000000000002 and sorts before 000000000011, while bare digits would put 11
    // first.
    char tail[13];
    std::snprintf(tail, sizeof tail, "%012d", i);
    return std::string(prefix) + "-0000-4000-8000-" + tail;
}

// A status with its last-success time shown as "…", for comparing whole texts.
std::string shape(const std::string& answer) {
    // A failure is plain text, which json::parse would throw on; returned as it is, it shows up
    // readable in the failed comparison.
    if (answer.starts_with("ERR:")) return answer;
    json status = json::parse(answer);
    // Only a string is masked, so a status without a success time keeps null and differs from the
    // expected text. The dump lists members in key order, which is why the expected texts are
    // alphabetical.
    if (status["lastSuccess"].is_string()) status["lastSuccess"] = "…";
    return status.dump();
}

// A paired workspace and a running service for each test. Members are destroyed in reverse order,
// so the workspace goes first and the service last.
class SyncPassTest : public ::testing::Test {
  protected:
    // The order matters: the environment and the pairing both take the address of the started
    // service, and a pass needs the pairing in place.
    void SetUp() override {
        service_.start();
        environment_.emplace(service_.base_url());
        ws_.pair(pairing());
    }

    // The address ends in "/" by default, while the binding is expected to hold it without one;
    // other suffixes test how the address is read.
    Pairing pairing(const std::string& suffix = "/") const {
        return Pairing{service_.base_url() + suffix, kOwner, kDevice, kToken, service_.ca_pem()};
    }

    // A task captured on this device (a task and its plan item).
    void capture(int i) {
        // Entity ids depend on i alone, so a test can name the task later as
        // numbered_id("7a5e0000", i); just the command id is new on each call.
        const CaptureCommand command{new_uuid_v4(),
                                     numbered_id("7a5e0000", i),
                                     numbered_id("7a5e0001", i),
                                     "任务 " + std::to_string(i),
                                     "2026-01-05",
                                     "UTC",
                                     "2026-01-05T08:00:00.000Z"};
        auto captured = capture_task_step(ws_.db(), command);
        // ASSERT leaves this helper only, not the calling test, which goes on after a failed
        // capture.
        ASSERT_TRUE(captured) << captured.error().text();
    }
    // What changed since the last preparation, recorded as one pending operation; its id.
    std::string prepare_operation() {
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        auto prepared = prepare_entity_operations(ws_.db(), kDevice);
        EXPECT_TRUE(prepared) << prepared.error().text();
        // The newest row is the operation just recorded. Had nothing changed, this would give the
        // previous operation's id again, which is why TwoOperations checks that its two ids
        // differ.
        return ws_.text("SELECT operation_id FROM lan_entity_pending ORDER BY rowid DESC LIMIT 1");
    }
    // "blocked remote message" of a pending operation, or "<none>".
    std::string operation_row(const std::string& id) {
        const std::string where = " FROM lan_entity_pending WHERE operation_id='" + id + "'";
        if (ws_.number("SELECT count(*)" + where) == 0) return "<none>";
        return ws_.text("SELECT blocked" + where) + " " +
               ws_.text("SELECT coalesce(remote,'NULL')" + where) + " " +
               ws_.text("SELECT message" + where);
    }

    // "METHOD target" of every request so far.
    std::vector<std::string> log() {
        // The log grows over the whole test and is not reset between passes, so a test that looks
        // at one pass compares against the size before it.
        std::vector<std::string> out;
        for (const auto& request : service_.https().requests()) {
            out.push_back(request.method + " " + request.target);
        }
        return out;
    }
    // The operation ids of the commands requests so far, in order.
    std::vector<std::string> sent_operations() const {
        // Counts what was sent, not what was applied: a request answered by a scripted reply is
        // listed too, and an operation sent twice appears twice.
        std::vector<std::string> out;
        for (const auto& request : service_.requests_to(fakes::kCommandsPath)) {
            out.push_back(json::parse(request.body).value("operationId", ""));
        }
        return out;
    }
    static std::string changes_after(std::int64_t after) {
        return "GET " + std::string(fakes::kChangesPath) + "?after=" + std::to_string(after) +
               "&limit=25";
    }

    fakes::SyncService service_{kToken};
    // Optional because it can be built only once the service has started and its address is known.
    std::optional<fakes::LoopbackServices> environment_;
    sync_test::SyncWorkspace ws_;
};

TEST_F(SyncPassTest, FirstPassOnANewWorkspaceThenAnIdlePass) {
    capture(1);
    // One captured task makes one operation, which takes position 1 on the service; the closing
    // pull moves entityCursor there and leaves nothing pending.
    EXPECT_EQ(shape(ws_.pass()),
              R"({"conflicts":0,"entityConflicts":0,"entityCursor":1,"entityPending":0,)"
              R"("lastSuccess":"…","pending":0,"state":"online"})");
    const std::string generation = service_.generation();
    // The whole order of a first pass: with no generation yet the workspace reads the snapshot,
    // then pulls, sends, and pulls again. The send names the generation it was prepared against.
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "GET " + std::string(fakes::kSnapshotPath) + "?limit=1000",
                         changes_after(0),
                         "POST " + std::string(fakes::kCommandsPath) + "?generation=" + generation,
                         // A receipt does not move the position: the pull brings its batch.
                         changes_after(0),
                     }));

    // The body is the prepared operation as its record writes it, and it was settled.
    const auto posted = service_.requests_to(fakes::kCommandsPath).at(0);
    auto command = payload::decode_text<SyncCommand>(posted.body);
    ASSERT_TRUE(command) << posted.body;
    // Decoding alone would also accept reordered or unknown members; getting the same bytes back
    // shows that the body was in the writer's own form.
    EXPECT_EQ(payload::write_text(*command), posted.body);
    EXPECT_EQ(posted.header("Content-Type"), "application/json");
    EXPECT_EQ(command->device_id, kDevice);
    EXPECT_FALSE(command->changes.empty());
    // Settling moves the operation from the queue to the history under the same id.
    EXPECT_EQ(ws_.text("SELECT json_extract(payload,'$.kind') FROM lan_entity_history WHERE id='" +
                       command->operation_id + "'"),
              "upload");
    for (const auto& request : service_.https().requests()) {
        EXPECT_EQ(request.header("Authorization"), "Bearer " + kToken);
    }

    // Four requests are in the log by now. The idle pass adds just two pulls, both from position
    // 1: no snapshot, since the generation is known, and no send, since the queue is empty.
    const std::size_t before = log().size();
    EXPECT_EQ(json::parse(ws_.pass())["state"], "online");
    const auto after = log();
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<long>(before), after.end()),
              (std::vector<std::string>{changes_after(1), changes_after(1)}));
}

TEST_F(SyncPassTest, TheBindingIsMadeOnceAndRefusesAnotherServiceAccountOrDevice) {
    // The pairing reader takes a bare host only: an address ending in "//" never reaches a pass.
    ws_.pair(pairing("//"));
    // Refused while the pairing is read, so neither a binding row nor a request may exist
    // afterwards.
    EXPECT_EQ(ws_.pass(), "ERR:需使用可信 HTTPS 服务配对");
    EXPECT_EQ(ws_.number("SELECT count(*) FROM lan_binding"), 0);
    EXPECT_TRUE(log().empty());

    ws_.pair(pairing("/"));
    const std::string first = ws_.pass();
    ASSERT_FALSE(first.starts_with("ERR:")) << first;
    const std::string bound =
        "SELECT owner_id,endpoint,remote_owner,device_id,cursor,"
        "coalesce(last_success,'NULL') FROM lan_binding";
    // The binding is written by the first pass that gets through. Its cursor stays 0 and its
    // last_success NULL here even though that pass succeeded, and the later comparisons rely on
    // the whole row staying the same.
    const std::string row = ws_.row(bound);
    EXPECT_EQ(row, ws_.db().owner_id + "|" + service_.base_url() + "|" + kOwner + "|" + kDevice +
                       "|0|NULL");
    EXPECT_EQ(ws_.number("SELECT count(*) FROM lan_binding"), 1);

    // Trailing "/" aside, the address is the bound one.
    ws_.pair(pairing(""));
    EXPECT_EQ(json::parse(ws_.pass())["state"], "online");
    EXPECT_EQ(ws_.row(bound), row);

    // Each of the three pairings differs from the bound one in a single field, so each field must
    // be enough for a refusal by itself.
    Pairing other_owner = pairing();
    other_owner.owner_id = "owner-x";
    Pairing other_device = pairing();
    other_device.device_id = "dddddddd-0000-4000-8000-000000000009";
    Pairing other_port = pairing();
    // Nothing listens on this port. The mismatch text therefore also shows that the binding is
    // compared before connecting, as an attempt to connect would have ended in the offline
    // message.
    other_port.base_url = "https://127.0.0.1:" + std::to_string(fakes::closed_port());
    for (const Pairing& other : {other_owner, other_device, other_port}) {
        ws_.pair(other);
        const std::size_t requests = log().size();
        EXPECT_EQ(ws_.pass(), "ERR:配对与此工作空间不匹配，已停止同步") << other.base_url;
        EXPECT_EQ(log().size(), requests);
        EXPECT_EQ(ws_.row(bound), row);
    }
}

TEST_F(SyncPassTest, TenOperationsAPassInInsertionOrder) {
    // Aligned first: the recovery of a workspace without a generation would take the queue.
    ASSERT_EQ(json::parse(ws_.pass())["state"], "online");
    // Inserted in descending id order, so that the order of sending is not the ids'.
    std::vector<std::string> inserted;
    // The queue holds 11, 10, … 1. The first pass must send 11 down to 2 and leave 1; sending by
    // id would start with 1 and leave 11.
    for (int i = 11; i >= 1; --i) {
        const std::string task = numbered_id("7a5e0002", i);
        // Written by hand instead of captured, so no such task exists in this workspace. The null
        // expectedVersion goes with an entity the service does not hold yet.
        const json command{
            {"operationId", numbered_id("0be00000", i)},
            {"deviceId", kDevice},
            {"changes",
             json::array(
                 {{{"id", task},
                   {"kind", "task"},
                   {"expectedVersion", nullptr},
                   {"data", {{"title", "第 " + std::to_string(i) + " 项"}, {"status", "todo"}}},
                   {"deleted", false},
                   {"createdAt", "2026-01-01T00:00:00Z"}}})}};
        // The payload stands inside a quoted SQL literal, so its text must not contain a single
        // quote.
        ws_.sql("INSERT INTO lan_entity_pending(operation_id,payload) VALUES('" +
                numbered_id("0be00000", i) + "','" + command.dump() + "')");
        inserted.push_back(numbered_id("0be00000", i));
    }
    EXPECT_EQ(json::parse(ws_.pass())["state"], "online");
    // Ten is the most one pass sends; the eleventh waits in the queue without being an error.
    EXPECT_EQ(sent_operations(), std::vector<std::string>(inserted.begin(), inserted.begin() + 10));
    EXPECT_EQ(ws_.number("SELECT count(*) FROM lan_entity_pending"), 1);

    // Eleven operations at one position each bring the cursor to 11.
    EXPECT_EQ(shape(ws_.pass()),
              R"({"conflicts":0,"entityConflicts":0,"entityCursor":11,"entityPending":0,)"
              R"("lastSuccess":"…","pending":0,"state":"online"})");
    EXPECT_EQ(sent_operations().back(), inserted.back());
    EXPECT_EQ(sent_operations().size(), 11u);
    // The tasks were never entered locally, so their rows can only have come from the exchange
    // with the service.
    EXPECT_EQ(ws_.number("SELECT count(*) FROM tasks WHERE id LIKE '7a5e0002-%'"), 11);
}

// Two pending operations O and O2, each of one captured task.
class TwoOperations : public SyncPassTest {
  protected:
    void SetUp() override {
        SyncPassTest::SetUp();
        // Aligned first: the recovery of a workspace without a generation would take the queue.
        ASSERT_EQ(json::parse(ws_.pass())["state"], "online");
        // Preparation follows each capture, because one preparation gathers all changes so far:
        // capturing both tasks first would put them into a single operation.
        capture(1);
        o_ = prepare_operation();
        capture(2);
        o2_ = prepare_operation();
        ASSERT_NE(o_, o2_);
    }
    // Looks at the requests and not at the queue, so that an operation still pending is told apart
    // from one that was sent and failed.
    bool o2_sent() const {
        for (const auto& id : sent_operations()) {
            if (id == o2_) return true;
        }
        return false;
    }
    std::string o_;
    std::string o2_;
};

// One reply to O and what must follow. A usable receipt settles O, a 409 that can be read blocks
// it, and both let the pass go on to O2. Any other outcome leaves O pending as it was and ends the
// pass.
struct ReplyCase {
    std::string name;
    fakes::Fault reply;
    bool in_place_of_the_state;  // the service neither sees nor applies O
    std::string o_afterwards;    // as `operation_row` shows it
    bool o2_sent;
    std::string pass;  // "online", or the pass's failure
};

// Without this the test framework would print the bytes of the struct in its messages.
void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class ReplyToTheFirstOperation : public TwoOperations,
                                 public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyToTheFirstOperation, DecidesTheOperationAndTheRestOfThePass) {
    const ReplyCase& c = GetParam();
    if (c.in_place_of_the_state) {
        service_.script_stand_ins(fakes::kCommandsPath, {c.reply});
    } else {
        service_.script_faults(fakes::kCommandsPath, {c.reply});
    }
    const std::string answer = ws_.pass();
    EXPECT_EQ(answer.starts_with("ERR:") ? answer : json::parse(answer).value("state", ""), c.pass);
    // One reply is scripted, so it must meet O; if O2 went first, the checks below would judge the
    // wrong operation.
    EXPECT_EQ(sent_operations().front(), o_);
    EXPECT_EQ(operation_row(o_), c.o_afterwards);
    EXPECT_EQ(o2_sent(), c.o2_sent);
    // Once sent, O2 gets the service's ordinary answer and is settled; otherwise it must be
    // untouched.
    EXPECT_EQ(operation_row(o2_), c.o2_sent ? "<none>" : "0 NULL ");
}

// The code of the refusal goes between the two parts, for example CONFLICT, which is also used
// when the body gives none.
const std::string kRejected = "服务拒绝这一批修改（";
const std::string kKept = "），本机内容已保留";

// The status decides before the body: a 500 that says CONFLICT does not block O. Among the 409
// cases, an entities member that is no list keeps current from being used, and remote stays NULL,
// as the service never held this task. A 200 is not enough either, since its body must read as a
// receipt. The names become test names, so they must be unique and consist of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    SyncPass, ReplyToTheFirstOperation,
    ::testing::Values(
        ReplyCase{"ConflictWithoutBody", fakes::status_reply(409), true,
                  "1 NULL " + kRejected + "CONFLICT" + kKept, true, "online"},
        ReplyCase{"ConflictCutOff",
                  [](fakes::Reply& reply) {
                      // status_reply gives a function that fills in the reply; it is called here
                      // by hand so that the cut can be added to the same reply.
                      fakes::status_reply(409, R"({"error":"CONFLICT","entities":)" + kE1E2 +
                                                   "}")(reply);
                      // The connection closes before the body is complete. A refusal that cannot
                      // be read whole does not count as one, so O stays unblocked and can be sent
                      // again.
                      reply.close_after = 10;
                  },
                  true, "0 NULL ", false, "ERR:无法完整读取响应"},
        ReplyCase{"InvalidGraphWithEntities",
                  fakes::status_reply(409, R"({"error":"INVALID_GRAPH","entities":)" + kE1E2 + "}"),
                  true, "1 " + kE1E2 + " " + kRejected + "INVALID_GRAPH" + kKept, true, "online"},
        ReplyCase{"EntitiesNotAListCurrentUnread",
                  fakes::status_reply(409, R"({"error":"CONFLICT","entities":{},"current":)" +
                                               kE1E2 + "}"),
                  true, "1 NULL " + kRejected + "CONFLICT" + kKept, true, "online"},
        ReplyCase{"Redirect", fakes::redirect_reply(), true, "0 NULL ", false,
                  "ERR:同步服务拒绝全域请求；本机内容已保留"},
        ReplyCase{"ServerError", fakes::status_reply(500, R"({"error":"CONFLICT"})"), true,
                  "0 NULL ", false, "ERR:同步服务拒绝全域请求；本机内容已保留"},
        ReplyCase{"NoReply", fakes::no_reply(), true, "0 NULL ", false,
                  "ERR:离线或证书验证失败；本机内容已保留"},
        ReplyCase{"ReceiptOfExactlyTheLimit", fakes::padded_to(kBodyLimit), false, "<none>", true,
                  "online"},
        ReplyCase{"ReceiptOverTheLimit", fakes::padded_to(kBodyLimit + 1), false, "0 NULL ", false,
                  "ERR:同步响应过大"},
        ReplyCase{"ReceiptCutOff", fakes::cut_after(10), false, "0 NULL ", false,
                  "ERR:无法完整读取响应"},
        ReplyCase{"ReceiptNotAReceipt", fakes::status_reply(200, R"({"entities":1})"), true,
                  "0 NULL ", false, "ERR:同步响应无效"}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

TEST_F(TwoOperations, ACutOffReceiptIsAskedForAgainUnderTheSameOperation) {
    service_.script_faults(fakes::kCommandsPath, {fakes::cut_after(10)});
    ASSERT_EQ(ws_.pass(), "ERR:无法完整读取响应");
    // Read after the failed pass, so it already includes O, which the service applied before its
    // reply was cut.
    const std::int64_t head = service_.head();

    EXPECT_EQ(json::parse(ws_.pass())["state"], "online");
    // The first pass ended at O. The second repeats O under the same id, by which the service
    // knows it, and only then sends O2.
    EXPECT_EQ(sent_operations(), (std::vector<std::string>{o_, o_, o2_}));
    // The service answered O's stored receipt: O took no second position.
    EXPECT_EQ(service_.head(), head + 1);
    EXPECT_EQ(operation_row(o_), "<none>");
    EXPECT_EQ(ws_.number("SELECT count(*) FROM lan_entity_history WHERE id='" + o_ + "'"), 1);
    EXPECT_EQ(ws_.number("SELECT count(*) FROM lan_entity_pending"), 0);
    EXPECT_EQ(ws_.number("SELECT count(*) FROM tasks"), 2);
}

TEST_F(TwoOperations, AResetServiceIsRecoveredFromAndTheEditsGoAgainInANewOperation) {
    // The service starts a new generation (its state kept) between the first pull and the send.
    service_.script_faults(fakes::kChangesPath, {fakes::then([&] { service_.reset(true); })});
    // The pass reports a failure although it has done the recovery itself; the next pass can go on
    // without any decision by the user.
    EXPECT_EQ(ws_.pass(), "ERR:服务已重启，已保留本机修改并恢复同步基线，稍后继续");
    const std::string generation = service_.generation();
    EXPECT_EQ(sent_operations(), std::vector<std::string>{o_});
    // O is not blocked but taken out of the queue, and the history keeps it under a key made of
    // the new generation and O's id.
    EXPECT_EQ(operation_row(o_), "<none>");
    EXPECT_EQ(ws_.number("SELECT count(*) FROM lan_entity_pending WHERE blocked=1"), 0);
    EXPECT_EQ(ws_.number("SELECT count(*) FROM lan_entity_history WHERE id='recovery:" +
                         generation + ":" + o_ + "'"),
              1);

    EXPECT_EQ(json::parse(ws_.pass())["state"], "online");
    const auto posts = service_.requests_to(fakes::kCommandsPath);
    // Two sends in the whole test: O, refused for its old generation, and one new operation. Both
    // tasks must reach the service through that second send, as the checks below show.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].target, std::string(fakes::kCommandsPath) + "?generation=" + generation);
    const std::string resent = json::parse(posts[1].body)["operationId"];
    EXPECT_NE(resent, o_);
    EXPECT_NE(resent, o2_);
    EXPECT_TRUE(service_.entity(numbered_id("7a5e0000", 1)).has_value());
    EXPECT_TRUE(service_.entity(numbered_id("7a5e0000", 2)).has_value());
    EXPECT_EQ(ws_.number("SELECT count(*) FROM lan_entity_pending"), 0);
}

TEST_F(SyncPassTest, TheClientsOwnFailures) {
    Pairing broken = pairing();
    // The framing is valid but the content is no certificate, so the pass stops before its first
    // request.
    broken.ca_pem = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    ws_.pair(broken);
    EXPECT_EQ(ws_.pass(), "ERR:CA 证书无效");
    EXPECT_TRUE(log().empty());

    // Without the service's CA the first request finds no trusted peer.
    Pairing untrusted = pairing();
    untrusted.ca_pem = "";
    ws_.pair(untrusted);
    // The text speaks of the snapshot because this workspace has not been aligned yet, and its
    // first request is the snapshot.
    EXPECT_EQ(ws_.pass(), "ERR:无法读取恢复快照；本机内容已保留");

    std::filesystem::remove(ws_.pairing_file());
    EXPECT_EQ(ws_.pass(), "ERR:尚未配置局域网同步");
}

TEST_F(SyncPassTest, EachRequestIsBoundByThePassTimeLimit) {
    // Aligned first, so that the next pass begins with a pull, the path that is stalled.
    ASSERT_EQ(json::parse(ws_.pass())["state"], "online");
    service_.script_faults(fakes::kChangesPath, {fakes::stall(std::chrono::milliseconds(3000))});
    // The service holds its reply for 3000 ms against a limit of 300 ms. A timeout is reported
    // with the same text as being offline.
    EXPECT_EQ(ws_.pass(std::chrono::milliseconds(300)), "ERR:离线或证书验证失败；本机内容已保留");
}

// A task the service holds, edited here and then refused with 409 and no copy of its own.
struct UncopiedRefusal {
    std::string name;
    bool snapshot_readable;  // the pass can read the service's copy from the snapshot
    // "remote" takes the service's state and "local" keeps the edit made here.
    std::string decision;
};

void PrintTo(const UncopiedRefusal& c, std::ostream* out) { *out << c.name; }

class RefusalWithoutACopy : public SyncPassTest,
                            public ::testing::WithParamInterface<UncopiedRefusal> {
  protected:
    std::string title_here() {
        return ws_.text("SELECT title FROM tasks WHERE id='" + task_ + "'");
    }
    // Throws when the service does not hold the task, which fails the test instead of passing for
    // an empty title.
    std::string title_on_service() {
        return service_.entity(task_).value()["data"].value("title", "");
    }
    // Writes the table directly, so the next pass has to find the change by itself.
    void edit(const std::string& title) {
        ws_.sql("UPDATE tasks SET title='" + title + "' WHERE id='" + task_ + "'");
    }
    // Returns an empty text on success. Exactly one conflict is required, and a failed read counts
    // as none; the token is handed back as it was read with the conflict.
    std::string resolve(const std::string& decision) {
        auto read = read_entity_conflicts(ws_.db());
        const json conflicts = read ? json::parse(*read) : json::array();
        if (conflicts.size() != 1) return "no conflict";
        const json& conflict = conflicts.at(0);
        auto resolved = resolve_entity_conflict(
            ws_.db(), {conflict["operationId"], new_uuid_v4(), decision, conflict["token"], {}});
        return resolved ? "" : resolved.error().text();
    }
    const std::string task_ = numbered_id("7a5e0000", 1);
};

TEST_P(RefusalWithoutACopy, EitherDecisionSettlesItAndLaterEditsAreSent) {
    const UncopiedRefusal& c = GetParam();
    ASSERT_EQ(json::parse(ws_.pass())["state"], "online");
    // Captured and synchronized before the edit, so both sides hold the task and the service has a
    // version to fall back on.
    capture(1);
    ASSERT_EQ(json::parse(ws_.pass())["state"], "online");
    ASSERT_EQ(title_on_service(), "任务 1");

    edit("本机改");
    // Refuses one send without any entities. Later sends reach the real service, which is what
    // lets the local decision go through.
    service_.script_stand_ins(fakes::kCommandsPath,
                              {fakes::status_reply(409, R"({"error":"INVALID_GRAPH"})")});
    if (!c.snapshot_readable)
        service_.script_stand_ins(fakes::kSnapshotPath, {fakes::status_reply(503)});
    // A refusal does not fail the pass, even when the snapshot then cannot be read.
    ASSERT_EQ(json::parse(ws_.pass())["state"], "online");
    const std::string copy =
        ws_.text("SELECT coalesce(remote,'NULL') FROM lan_entity_pending WHERE blocked=1");
    // The copy shows the old title, because the refused edit never reached the service.
    if (c.snapshot_readable) {
        EXPECT_NE(copy.find("任务 1"), std::string::npos) << copy;
    } else {
        EXPECT_EQ(copy, "NULL");
    }

    EXPECT_EQ(resolve(c.decision), "");
    ASSERT_EQ(json::parse(ws_.pass())["state"], "online");
    // Checked after one more pass, and the result must be the same whether or not a copy was kept
    // with the operation.
    if (c.decision == "remote") {
        EXPECT_EQ(title_here(), "任务 1");
        EXPECT_EQ(title_on_service(), "任务 1");
    } else {
        EXPECT_EQ(title_here(), "本机改");
        EXPECT_EQ(title_on_service(), "本机改");
    }
    EXPECT_EQ(ws_.number("SELECT count(*) FROM lan_entity_pending"), 0);

    // A block left behind on this task would hold back the new edit.
    edit("再改");
    ASSERT_EQ(json::parse(ws_.pass())["state"], "online");
    EXPECT_EQ(title_on_service(), "再改");
    EXPECT_EQ(ws_.number("SELECT count(*) FROM lan_entity_pending"), 0);
}

// Both decisions, each with and without a readable snapshot.
INSTANTIATE_TEST_SUITE_P(
    SyncPass, RefusalWithoutACopy,
    ::testing::Values(UncopiedRefusal{"CopyFromTheSnapshotThenRemote", true, "remote"},
                      UncopiedRefusal{"CopyFromTheSnapshotThenLocal", true, "local"},
                      UncopiedRefusal{"NoCopyAtAllThenRemote", false, "remote"},
                      UncopiedRefusal{"NoCopyAtAllThenLocal", false, "local"}),
    [](const ::testing::TestParamInfo<UncopiedRefusal>& info) { return info.param.name; });

}  // namespace
