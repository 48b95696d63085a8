// Pulling changes and reading the recovery snapshot against the loopback sync service, on a real
// workspace: the requests as the service logs them, the stored cursor and generation, and the
// mirror's history rows.
#include "lan_sync/pull.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/service_environment.h"
#include "fakes/sync_service.h"
#include "lan_sync/sync_http.h"
#include "platform/uuid.h"
#include "store/planning/capture.h"
#include "store/planning/planning_payloads.h"
#include "store/entities/entity_sync_state.h"
#include "store/planning/planning_fixture.h"

namespace {

using nlohmann::json;

// The service is built with this token and pairing() sends the same one, so a pull is accepted
// unless a test alters its copy.
const std::string kToken = "token-0123456789abcdefghijklmnop";
// The pulling side signs in as this device; what it pulls is pushed by kPeer, so the changes come
// from another device.
constexpr const char* kDevice = "dddddddd-0000-4000-8000-000000000001";
constexpr const char* kPeer = "dddddddd-0000-4000-8000-000000000002";
// 16 MiB plus one byte, the smallest reply body that is refused; kOverLimit - 1 is still read.
constexpr std::size_t kOverLimit = 16777217;

// The i-th task id; ids of one prefix sort by `i`.
std::string task_id(int i, const std::string& prefix = "11111111") {
    // Twelve digits and the terminating zero. The zero padding makes text order equal number
    // order: 9 gives ...000000000009, which sorts before ...000000000010.
    char tail[13];
    std::snprintf(tail, sizeof tail, "%012d", i);
    return prefix + "-1111-4111-8111-" + tail;
}

// Joins a workspace database to a loopback service. Helpers return the error text of a pull, or ""
// on success, so one string comparison checks both the result and the message.
class PullTest : public planning_test::WorkspaceFixture {
  protected:
    // The service has to run before its address is handed to the environment, which is why
    // environment_ is an optional filled here and not a plain member.
    void SetUp() override {
        WorkspaceFixture::SetUp();
        service_.start();
        environment_.emplace(service_.base_url());
    }

    // The added slash makes pulls go through sync_base_address with an address that ends in one;
    // the targets the tests compare still start with a single slash.
    Pairing pairing() const {
        return Pairing{service_.base_url() + "/", "owner", kDevice, kToken, service_.ca_pem()};
    }
    // Builds a new client for each call, so nothing a client holds carries over from one pull to
    // the next. A client that cannot be built is reported in the same string as a failed
    // operation.
    template <class Operation>
    std::string run(Operation operation, const Pairing& paired) {
        auto client = build_sync_client(paired);
        if (!client) return client.error();
        auto done = operation(db_, *client, sync_base_address(paired.base_url), paired);
        return done ? "" : done.error().text();
    }
    std::string pull(const Pairing& paired) { return run(pull_lan_changes, paired); }
    std::string pull() { return pull(pairing()); }
    std::string recover() { return run(read_recovery_snapshot, pairing()); }

    // One batch per task, each a new task or the next version of one.
    void push_tasks(int count, int first = 0) {
        // Pushing task by task moves the service's head by one per task: after push_tasks(3) on a
        // new service the head is 3. The tests derive their expected cursors from this. A failed
        // ASSERT leaves only this helper, not the calling test.
        for (int i = first; i < first + count; ++i) {
            ASSERT_TRUE(service_.push(
                kPeer,
                {{task_id(i), "task", {{"title", "t" + std::to_string(i)}, {"status", "todo"}}}}));
        }
    }
    std::int64_t cursor() { return read_entity_cursor(db_).value(); }
    // Empty as long as no snapshot has been stored, which is also what makes the next pull begin
    // with a snapshot.
    std::optional<std::string> generation() { return read_entity_generation(db_).value(); }
    std::int64_t history_rows() { return number("SELECT count(*) FROM lan_entity_history"); }
    std::int64_t mirror_rows() { return number("SELECT count(*) FROM lan_entities"); }
    std::vector<std::string> targets(const std::string& path) {
        std::vector<std::string> out;
        for (const auto& request : service_.requests_to(path)) out.push_back(request.target);
        return out;
    }
    // The paths (without query) of every request, in order.
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& request : service_.https().requests()) {
            // Without a query, find gives npos and substr keeps the whole target.
            out.push_back(request.target.substr(0, request.target.find('?')));
        }
        return out;
    }
    // The limit of 25 is what the client asks for; the service can be set to answer with shorter
    // or longer pages, and the request stays the same.
    static std::string changes_after(std::int64_t after) {
        return std::string(fakes::kChangesPath) + "?after=" + std::to_string(after) + "&limit=25";
    }
    // A first pull that leaves the workspace aligned with the service.
    void align() {
        // This costs one snapshot request and one changes request on a new service, so later
        // counts in a test must start from these: a single recovery afterwards makes two snapshot
        // requests.
        ASSERT_EQ(pull(), "");
        ASSERT_EQ(generation(), service_.generation());
        ASSERT_EQ(cursor(), service_.head());
    }
    void expect_aligned() {
        EXPECT_EQ(generation(), service_.generation());
        EXPECT_EQ(cursor(), service_.head());
        // Equal counts mean that no batch was recorded twice, for instance by a page applied again
        // after a recovery.
        EXPECT_EQ(number("SELECT count(*) FROM lan_entity_history"),
                  number("SELECT count(DISTINCT id) FROM lan_entity_history"));
    }

    // Declared before environment_, so it is destroyed after it and outlives the environment that
    // was given its address.
    fakes::SyncService service_{kToken};
    std::optional<fakes::LoopbackServices> environment_;
};

TEST_F(PullTest, WithoutAGenerationTheSnapshotComesFirstThenPagesFromItsCursor) {
    push_tasks(3);
    // Sixty more operations arrive once the snapshot has been answered.
    service_.script_faults(fakes::kSnapshotPath, {fakes::then([&] { push_tasks(60, 3); })});
    // The snapshot holds three tasks at cursor 3. The sixty later batches take cursors 4 to 63, so
    // pages of 25 end at 28, 53 and 63, and the third one says that nothing follows.
    EXPECT_EQ(pull(), "");
    EXPECT_EQ(targets(fakes::kSnapshotPath),
              std::vector<std::string>{std::string(fakes::kSnapshotPath) + "?limit=1000"});
    EXPECT_EQ(paths().front(), fakes::kSnapshotPath);
    EXPECT_EQ(targets(fakes::kChangesPath),
              (std::vector<std::string>{changes_after(3), changes_after(28), changes_after(53)}));
    for (const auto& request : service_.https().requests()) {
        EXPECT_EQ(request.header("Authorization"), "Bearer " + kToken);
    }
    expect_aligned();
    // Only batches from changes pages leave history rows. The three tasks from the snapshot are in
    // the mirror, which therefore holds 3 + 60, but not in the history.
    EXPECT_EQ(history_rows(), 60);
    EXPECT_EQ(mirror_rows(), 63);
}

TEST_F(PullTest, FiftyChangesRequestsAtMostTheFirstSnapshotNotCounted) {
    // One batch a page makes sixty batches need sixty requests, ten more than one pull may make.
    service_.set_page_sizes(1, 1000);
    service_.script_faults(fakes::kSnapshotPath, {fakes::then([&] { push_tasks(60); })});
    // Running out of requests is reported as an error text, yet the pages already applied stay:
    // the snapshot was taken at cursor 0 and fifty pages moved it to 50.
    EXPECT_EQ(pull(), "同步积压较多，本机内容已保留，稍后继续");
    EXPECT_EQ(service_.requests_to(fakes::kSnapshotPath).size(), 1u);
    EXPECT_EQ(service_.requests_to(fakes::kChangesPath).size(), 50u);
    EXPECT_EQ(cursor(), 50);
    EXPECT_EQ(history_rows(), 50);

    // The next pull goes on where this one stopped.
    EXPECT_EQ(pull(), "");
    expect_aligned();
}

TEST_F(PullTest, ARecoveryInTheMiddleDoesNotResetTheRequestCount) {
    align();
    service_.set_page_sizes(1, 1000);
    push_tasks(80);
    // Empty entries let the normal reply through, so the first twenty requests apply one batch
    // each and the twenty-first gets a page of another generation.
    std::vector<std::optional<fakes::Fault>> faults(20);
    faults.push_back(fakes::other_generation());
    service_.script_faults(fakes::kChangesPath, faults);
    service_.script_faults(fakes::kSnapshotPath, {fakes::then([&] { push_tasks(40, 80); })});
    // align() has already asked for changes, and those requests must not count towards the fifty.
    const std::size_t before = service_.requests_to(fakes::kChangesPath).size();

    EXPECT_EQ(pull(), "同步积压较多，本机内容已保留，稍后继续");
    EXPECT_EQ(service_.requests_to(fakes::kChangesPath).size() - before, 50u);
    EXPECT_EQ(service_.requests_to(fakes::kSnapshotPath).size(), 2u);
    EXPECT_EQ(generation(), service_.generation());
    // Twenty-one requests are spent when the recovery starts. The snapshot jumps to cursor 80,
    // forty more batches arrive, and the 29 requests left bring one each: 109. A count that began
    // anew would reach 120 and finish without an error.
    EXPECT_EQ(cursor(), 80 + 29);
}

TEST_F(PullTest, APageOfAnotherGenerationIsNotAppliedTheSnapshotIsRead) {
    align();
    push_tasks(2);
    service_.script_faults(fakes::kChangesPath, {fakes::other_generation()});
    // The foreign page causes a recovery inside the same pull, not an error, and pulling then goes
    // on from the snapshot's cursor, 2.
    EXPECT_EQ(pull(), "");
    // The page's batches left no history: the snapshot brought their entities.
    EXPECT_EQ(history_rows(), 0);
    EXPECT_EQ(mirror_rows(), 2);
    EXPECT_EQ(targets(fakes::kChangesPath).back(), changes_after(2));
    EXPECT_EQ(service_.requests_to(fakes::kSnapshotPath).size(), 2u);
    expect_aligned();
}

TEST_F(PullTest, ChangesRepliesOutsideTwoHundred) {
    align();
    struct Case {
        fakes::Fault fault;
        std::string outcome;  // empty: the snapshot is read and pulling goes on
    };
    // What leads to a snapshot is the exact error code INVALID_CURSOR, whether the status is 400
    // or 500. A longer code, another case of letters or GENERATION_CHANGED only ends the pull. A
    // cursor of 12.0 is refused although its value is whole, because the number must be written as
    // an integer.
    const std::vector<Case> cases = {
        {fakes::status_reply(400, R"({"error":"INVALID_CURSOR"})"), ""},
        {fakes::status_reply(500, R"({"error":"INVALID_CURSOR"})"), ""},
        {fakes::status_reply(409, R"({"error":"GENERATION_CHANGED"})"),
         "无法拉取全域变更；本机内容已保留"},
        {fakes::status_reply(500), "无法拉取全域变更；本机内容已保留"},
        {fakes::status_reply(400, R"({"error":"INVALID_CURSORX"})"),
         "无法拉取全域变更；本机内容已保留"},
        {fakes::status_reply(400, R"({"error":"invalid_cursor"})"),
         "无法拉取全域变更；本机内容已保留"},
        {fakes::redirect_reply(), "无法拉取全域变更；本机内容已保留"},
        {fakes::no_reply(), "离线或证书验证失败；本机内容已保留"},
        {fakes::edit_body([](json& page) { page["cursor"] = 12.0; }), "同步响应无效"},
        {fakes::status_reply(204), "同步响应无效"},
        {fakes::padded_to(kOverLimit), "同步响应过大"},
        {fakes::cut_after(10), "无法完整读取响应"},
        {fakes::cursor_gap(), "同步游标不连续"},
    };
    for (const auto& c : cases) {
        // The head equals the number of tasks pushed so far, so it is also the first unused task
        // number: the first case creates tasks 0 and 1, the second 2 and 3. Every case thus has
        // something to pull.
        push_tasks(2, static_cast<int>(service_.head()));
        const auto snapshots = service_.requests_to(fakes::kSnapshotPath).size();
        const std::int64_t stored = cursor();
        service_.script_faults(fakes::kChangesPath, {c.fault});
        EXPECT_EQ(pull(), c.outcome) << c.outcome;
        if (c.outcome.empty()) {
            EXPECT_EQ(service_.requests_to(fakes::kSnapshotPath).size(), snapshots + 1);
            expect_aligned();
        } else {
            // These failures must neither start a recovery nor move the stored cursor, or the
            // batches of the refused page would be skipped by the next pull.
            EXPECT_EQ(service_.requests_to(fakes::kSnapshotPath).size(), snapshots);
            EXPECT_EQ(cursor(), stored) << c.outcome;
            // Pulls the same batches without a fault. This shows that the failure left nothing
            // behind, and it realigns the workspace for the next case.
            ASSERT_EQ(pull(), "");
        }
    }
    // A body of exactly the limit is read.
    service_.script_faults(fakes::kChangesPath, {fakes::padded_to(kOverLimit - 1)});
    EXPECT_EQ(pull(), "");
}

TEST_F(PullTest, NoReplyWhenStoppedOrWithoutTheServicesCa) {
    align();
    Pairing untrusting = pairing();
    // An empty CA still gives a client; the failure comes only when the service's certificate is
    // checked, and so reads the same as a service that is down.
    untrusting.ca_pem = "";
    EXPECT_EQ(pull(untrusting), "离线或证书验证失败；本机内容已保留");
    service_.stop();
    EXPECT_EQ(pull(), "离线或证书验证失败；本机内容已保留");
}

TEST_F(PullTest, NoDatabaseJobIsHeldWhileARequestIsOpen) {
    align();
    push_tasks(1);
    service_.https().hold();
    // A text that no pull returns, so the final check cannot pass unless the thread has stored its
    // result.
    std::string outcome = "not done";
    std::thread puller([&] { outcome = pull(); });
    // The first changes request was made by align(). The second shows that the puller has sent its
    // own and now waits for the held reply.
    while (service_.requests_to(fakes::kChangesPath).size() < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The database is free while the service has not answered.
    EXPECT_TRUE(db_.pool->acquire().has_value());
    service_.https().release();
    // The result is a plain string written by the other thread; it may be read only after the
    // join.
    puller.join();
    EXPECT_EQ(outcome, "");
    expect_aligned();
}

// A page far past the asked-for 25 batches leaves the database to other commands between its
// transactions: every capture made meanwhile is saved, and the page's batches all go in, in order.
// (A page of 2,000 batches keeps the test short; the benchmark applies 5,000.)
TEST_F(PullTest, CapturesMadeWhileALongPageIsAppliedAllSucceed) {
    constexpr int kBatches = 2000;
    align();
    push_tasks(kBatches);
    // The client still asks for 25, but the service puts all the batches in one page, so the
    // pauses for other commands have to come from the applying and not from the requests.
    service_.send_changes_pages_of(kBatches);
    std::string outcome = "not done";
    // The loop below polls this from another thread, hence the atomic; outcome itself is read only
    // after the join.
    std::atomic<bool> done = false;
    std::thread puller([&] {
        outcome = pull();
        done = true;
    });
    std::vector<std::string> failures;
    int captures = 0;
    while (!done) {
        const std::string i = std::to_string(captures);
        // New ids for each capture keep them from being taken as repeats of one another; the
        // numbered title lets the rows be counted afterwards.
        auto captured = capture_task_step(
            db_, CaptureCommand{new_uuid_v4(), new_uuid_v4(), new_uuid_v4(), "随手记 " + i,
                                "2026-01-05", "UTC", "2026-01-05T08:00:00.000Z"});
        if (!captured) failures.push_back(captured.error().text());
        ++captures;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    puller.join();
    EXPECT_EQ(outcome, "");
    EXPECT_EQ(failures, std::vector<std::string>{});
    // Guards the test itself: if the page were applied too quickly, few captures would overlap
    // with it and their success would show little.
    EXPECT_GT(captures, 10);
    // Counts by the title's prefix, as the pulled tasks have titles like "t7" and must not be
    // included.
    EXPECT_EQ(number("SELECT count(*) FROM tasks WHERE title LIKE '随手记 %'"), captures);
    expect_aligned();
    // One download record per batch, written in cursor order.
    EXPECT_EQ(history_rows(), kBatches);
    // A row's distance from the lowest rowid must be the number in its task id: the row seven
    // after the first must hold the task ending in 000000000007. Rows that differ yield 0 and are
    // joined, so an empty text means the whole order is right.
    EXPECT_EQ(text("SELECT group_concat(ok,'') FROM (SELECT json_extract(payload,"
                   "'$.entities[0].id')=printf('11111111-1111-4111-8111-%012d',rowid-"
                   "(SELECT min(rowid) FROM lan_entity_history)) AS ok FROM lan_entity_history "
                   "ORDER BY rowid) WHERE ok=0"),
              "");
}

TEST_F(PullTest, AWrongTokenIsRefused) {
    align();
    Pairing wrong = pairing();
    wrong.token += "x";
    EXPECT_EQ(pull(wrong), "无法拉取全域变更；本机内容已保留");
    Pairing fresh = pairing();
    // With the generation cleared the pull begins with the snapshot, so the same refusal of the
    // token now shows up with the snapshot's message.
    ASSERT_EQ(store_test::exec(*db_.pool, "UPDATE lan_entity_state SET generation=NULL"), "");
    fresh.token += "x";
    EXPECT_EQ(pull(fresh), "恢复快照已变化或无法读取；本机内容已保留，下轮重试");
}

TEST_F(PullTest, AThreePageSnapshotIsRequestedInTurnAndAppliedOnce) {
    // Two entities a snapshot page, so six entities make three pages.
    service_.set_page_sizes(25, 2);
    for (const char* prefix : {"eeeeeeee", "aaaaaaaa", "cccccccc"}) {
        for (int i = 0; i < 2; ++i) {
            service_.push(kPeer,
                          {{task_id(i, prefix), "task", {{"title", prefix}, {"status", "todo"}}}});
        }
    }
    // The seventh batch changes an entity that exists already: the cursor becomes 7 while the
    // snapshot still holds six entities, which shows that the two numbers are independent.
    service_.push(
        kPeer,
        {{task_id(0, "aaaaaaaa"), "task", {{"title", "again"}, {"status", "todo"}}, false, 1}});
    const std::string g = service_.generation();

    auto client = build_sync_client(pairing());
    // Called directly, this only collects the pages in memory; storing them is tested below
    // through recover().
    auto gathered = gather_recovery_snapshot(*client, service_.base_url(), pairing());
    ASSERT_TRUE(gathered) << gathered.error().text();
    EXPECT_EQ(gathered->generation, g);
    EXPECT_EQ(gathered->cursor, 7);
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < gathered->entities.size(); ++i)
        ids.emplace_back(gathered->entities.id(i));
    // The order is by id and not by time of pushing, which began with the eeeeeeee tasks.
    EXPECT_EQ(ids, (std::vector<std::string>{task_id(0, "aaaaaaaa"), task_id(1, "aaaaaaaa"),
                                             task_id(0, "cccccccc"), task_id(1, "cccccccc"),
                                             task_id(0, "eeeeeeee"), task_id(1, "eeeeeeee")}));
    // Later pages name the cursor and generation of the first one, so all of them describe the
    // same state, and afterId is the last id of the page before.
    const std::string next = std::string(fakes::kSnapshotPath) + "?limit=1000&at=7&afterId=";
    EXPECT_EQ(targets(fakes::kSnapshotPath),
              (std::vector<std::string>{std::string(fakes::kSnapshotPath) + "?limit=1000",
                                        next + task_id(1, "aaaaaaaa") + "&generation=" + g,
                                        next + task_id(1, "cccccccc") + "&generation=" + g}));

    EXPECT_EQ(recover(), "");
    EXPECT_EQ(generation(), g);
    EXPECT_EQ(cursor(), 7);
    EXPECT_EQ(mirror_rows(), 6);
    EXPECT_EQ(text("SELECT json_extract(data,'$.title') FROM lan_entities WHERE id='" +
                   task_id(0, "aaaaaaaa") + "'"),
              "again");
}

TEST_F(PullTest, SnapshotPagesThatDoNotFormOneSnapshot) {
    // One entity a page: the three tasks give three pages, so a fault can be placed on the first,
    // a middle or the last page.
    service_.set_page_sizes(25, 1);
    push_tasks(3);
    const std::string first = task_id(0);
    // An entity the service does not hold, complete enough to be accepted, whose id sorts after
    // those of the pushed tasks.
    const json stray{{"id", task_id(9, "99999999")},
                     {"kind", "task"},
                     {"version", 1},
                     {"data", {{"title", "s"}, {"status", "todo"}}},
                     {"deleted", false},
                     {"createdAt", "2026-01-01T00:00:00Z"},
                     {"updatedAt", "2026-01-01T00:00:00Z"}};
    auto on_page = [](int page, fakes::Fault fault) {
        // page - 1 empty entries leave the earlier pages as they are; for page 3 the first two
        // replies are normal.
        std::vector<std::optional<fakes::Fault>> faults(page - 1);
        faults.push_back(std::move(fault));
        return faults;
    };
    auto set = [](const char* key, json value) {
        // Key and value are captured by copy because the edit runs later, when the reply is sent,
        // after this call has returned.
        return fakes::edit_body([key, value](json& page) { page[key] = value; });
    };
    struct Case {
        int page;
        fakes::Fault fault;
        std::string outcome;  // empty: accepted
    };
    // nextId has to move forward in text order. On page 2 the first id again stands still, and its
    // first 20 characters sort before it, so both are refused. A first page without entities that
    // promises more is refused too, as is a cursor that differs from the first page's 3.
    const std::vector<Case> cases = {
        {1, set("generation", "abc"), "恢复快照代次无效"},
        {1, set("cursor", -1), "恢复快照不一致"},
        {2, set("cursor", 4), "恢复快照不一致"},
        {2, fakes::other_generation(), "恢复快照不一致"},
        {1, set("entities", json::array()), "恢复快照分页无效"},
        {2, set("nextId", first), "恢复快照分页无效"},
        {2, set("nextId", first.substr(0, 20)), "恢复快照分页无效"},
        {2, fakes::edit_body([&](json& page) {
             // Not a UUID, but it sorts after the first id and before the second, so it is
             // accepted and the service goes on with the second task. Together with the stray
             // entity this makes the four mirror rows checked below.
             page["nextId"] = first + "x";
             page["entities"] = json::array({stray});
         }),
         ""},
        {2, fakes::status_reply(404), "恢复快照已变化或无法读取；本机内容已保留，下轮重试"},
        {3, fakes::status_reply(500), "恢复快照已变化或无法读取；本机内容已保留，下轮重试"},
        {2, fakes::no_reply(), "无法读取恢复快照；本机内容已保留"},
        {2, fakes::padded_to(kOverLimit), "同步响应过大"},
        {3, set("entities", json::array({stray, *service_.entity(first)})), "恢复快照包含重复实体"},
    };
    for (const auto& c : cases) {
        // Puts the workspace back to its state before any recovery; otherwise rows from the
        // accepted case would hide whether a refused one wrote something.
        ASSERT_EQ(store_test::exec(*db_.pool,
                                   "DELETE FROM lan_entities;"
                                   "UPDATE lan_entity_state SET generation=NULL,cursor=0"),
                  "");
        const std::size_t before = service_.requests_to(fakes::kSnapshotPath).size();
        service_.script_faults(fakes::kSnapshotPath, on_page(c.page, c.fault));
        EXPECT_EQ(recover(), c.outcome) << c.outcome << " on page " << c.page;
        const auto log = service_.requests_to(fakes::kSnapshotPath);
        // The first request of each case names no position: a recovery that failed on page 2 or 3
        // is begun again, not continued.
        EXPECT_EQ(log[before].target, std::string(fakes::kSnapshotPath) + "?limit=1000");
        if (c.outcome.empty()) {
            EXPECT_EQ(generation(), service_.generation());
            EXPECT_EQ(mirror_rows(), 4);
            continue;
        }
        // Pages read before the fault must leave no trace, as a partly stored snapshot would look
        // like a complete one.
        EXPECT_EQ(generation(), std::nullopt) << c.outcome;
        EXPECT_EQ(mirror_rows(), 0) << c.outcome;
    }
    EXPECT_EQ(recover(), "");
    EXPECT_EQ(generation(), service_.generation());
}

// Stand-in replies of a snapshot of `pages` pages, each `per_page` new tasks after the last
// page's and padded to `bytes` when given; every page says more follows unless `ends`.
std::vector<std::optional<fakes::Fault>> endless_snapshot(const std::string& generation,
                                                          std::int64_t cursor, int pages,
                                                          int per_page, std::size_t bytes = 0,
                                                          bool ends = false) {
    std::vector<std::optional<fakes::Fault>> replies;
    for (int page = 0; page < pages; ++page) {
        json entities = json::array();
        // Numbers run on across pages: with two a page, page 2 (counted from 0) holds tasks 4 and
        // 5, so ids keep rising and none repeats.
        for (int i = page * per_page; i < (page + 1) * per_page; ++i) {
            entities.push_back({{"id", task_id(i, "eeeeeeee")},
                                {"kind", "task"},
                                {"version", 1},
                                {"data", {{"title", "e"}, {"status", "todo"}}},
                                {"deleted", false},
                                {"createdAt", "2026-01-01T00:00:00Z"},
                                {"updatedAt", "2026-01-01T00:00:00Z"}});
        }
        // per_page must be at least 1, because nextId is taken from the last entity. With three
        // pages and `ends` set, hasMore is true, true, false.
        const json body{{"entities", entities},
                        {"cursor", cursor},
                        {"generation", generation},
                        {"hasMore", !ends || page + 1 < pages},
                        {"nextId", entities.back()["id"]}};
        // Spaces after a JSON text are allowed, so padding changes the size of a page without
        // changing its meaning. A body already longer than `bytes` is left alone.
        replies.emplace_back([text = body.dump(), bytes](fakes::Reply& reply) {
            reply.body = text;
            if (reply.body.size() < bytes) reply.body.append(bytes - reply.body.size(), ' ');
        });
    }
    return replies;
}

TEST_F(PullTest, ASnapshotPastItsBoundIsGivenUpAndNothingIsWritten) {
    push_tasks(1);
    const std::string g = service_.generation();
    auto expect_nothing_written = [&] {
        EXPECT_EQ(generation(), std::nullopt);
        EXPECT_EQ(cursor(), 0);
        EXPECT_EQ(mirror_rows(), 0);
        EXPECT_EQ(history_rows(), 0);
        EXPECT_EQ(number("SELECT count(*) FROM tasks"), 0);
    };
    // The program's own bound, through a pull: one entity a page for ever.
    service_.script_stand_ins(fakes::kSnapshotPath,
                              endless_snapshot(g, service_.head(), kSnapshotBounds.pages + 1, 1));
    EXPECT_EQ(pull(), kSnapshotTooLarge);
    // One reply more than the bound was scripted, so the stop comes from the bound itself and not
    // from a lack of replies.
    EXPECT_EQ(service_.requests_to(fakes::kSnapshotPath).size(),
              static_cast<std::size_t>(kSnapshotBounds.pages));
    EXPECT_TRUE(service_.requests_to(fakes::kChangesPath).empty());
    expect_nothing_written();

    // Each bound on its own, just held and just passed, on smaller bounds.
    struct Case {
        SnapshotBounds bounds;
        int per_page;
        std::size_t bytes;
    };
    // A page with one entity is shorter than this, so padding makes each exactly 1000 bytes and
    // three of them meet the bound of 3000.
    const std::size_t page_bytes = 1000;
    // Three pages that just hold, or four that never end.
    for (const Case& c : {Case{{3, 100, 1u << 20}, 1, 0}, Case{{100, 6, 1u << 20}, 2, 0},
                          Case{{100, 100, 3 * page_bytes}, 1, page_bytes}}) {
        auto client = build_sync_client(pairing());
        service_.script_stand_ins(
            fakes::kSnapshotPath,
            endless_snapshot(g, service_.head(), 3, c.per_page, c.bytes, /*ends=*/true));
        auto held = gather_recovery_snapshot(*client, service_.base_url(), pairing(), c.bounds);
        ASSERT_TRUE(held) << held.error().text();
        // The bounds are inclusive: three pages, six entities or 3000 bytes are still accepted.
        // The other two bounds of each case are wide enough not to interfere.
        EXPECT_EQ(held->entities.size(), static_cast<std::size_t>(3 * c.per_page));
        service_.script_stand_ins(fakes::kSnapshotPath,
                                  endless_snapshot(g, service_.head(), 4, c.per_page, c.bytes));
        auto passed = gather_recovery_snapshot(*client, service_.base_url(), pairing(), c.bounds);
        ASSERT_FALSE(passed);
        EXPECT_EQ(passed.error().text(), kSnapshotTooLarge);
    }
    // Drops the scripted replies so that the service answers for itself again; the pull below
    // shows that giving up does not block a later recovery.
    service_.script_stand_ins(fakes::kSnapshotPath, {});
    expect_nothing_written();
    EXPECT_EQ(pull(), "");
    expect_aligned();
}

TEST_F(PullTest, EveryFormOfTheGenerationUuidIsAccepted) {
    push_tasks(1);
    const std::string g = service_.generation();
    std::string bare = g;
    // The form without hyphens, 32 hexadecimal digits.
    std::erase(bare, '-');
    for (const std::string& form : {"{" + g + "}", "urn:uuid:" + g, bare}) {
        service_.script_faults(
            fakes::kSnapshotPath,
            {fakes::edit_body([form](json& page) { page["generation"] = form; })});
        EXPECT_EQ(recover(), "") << form;
        // The generation is stored exactly as received, not rewritten to the usual form.
        EXPECT_EQ(generation(), form);
    }
}

TEST_F(PullTest, AServiceRestartedInTheMiddleOfAPull) {
    align();
    service_.set_page_sizes(1, 1000);
    push_tasks(4);
    // The first page is normal and the second is answered before the listener stops, so the third
    // request is the one that fails.
    service_.script_faults(fakes::kChangesPath,
                           {std::nullopt, fakes::then([&] { service_.https().stop_listening(); })});
    EXPECT_EQ(pull(), "离线或证书验证失败；本机内容已保留");
    // Pages are stored one by one: the two that arrived are kept, and the next pull needs only the
    // other two.
    EXPECT_EQ(cursor(), 2);
    EXPECT_EQ(history_rows(), 2);

    // Read before stopping and used again, so that the service comes back at the same address.
    const int port = service_.port();
    service_.stop();
    service_.start(port);
    EXPECT_EQ(pull(), "");
    expect_aligned();
    EXPECT_EQ(history_rows(), 4);
    // The single snapshot is the one from align(): a restart that keeps the generation needs no
    // recovery.
    EXPECT_EQ(service_.requests_to(fakes::kSnapshotPath).size(), 1u);
}

TEST_F(PullTest, AServiceResetBetweenTwoPulls) {
    push_tasks(3);
    align();
    service_.reset(true);
    push_tasks(2, 3);
    const auto snapshots = service_.requests_to(fakes::kSnapshotPath).size();
    EXPECT_EQ(pull(), "");
    EXPECT_EQ(service_.requests_to(fakes::kSnapshotPath).size(), snapshots + 1);
    expect_aligned();
    // The numbering goes on over this reset: three batches before and two after it give cursor 5
    // and five entities.
    EXPECT_EQ(cursor(), 5);
    EXPECT_EQ(mirror_rows(), 5);

    // A position of an older generation is "INVALID_CURSOR"; the state dropped.
    push_tasks(2, 5);
    service_.reset(false);
    EXPECT_EQ(pull(), "");
    expect_aligned();
    EXPECT_EQ(cursor(), 7);
}

}  // namespace
