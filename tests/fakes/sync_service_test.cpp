// The loopback sync service's own rules, as a client sees them over HTTPS: versions and
// cursors, replayed receipts, conflicts, generations, snapshot paging, the bearer check and a
// restart with the state kept.
#include "fakes/sync_service.h"

#include <gtest/gtest.h>

#include "lan_sync/sync_http.h"

namespace {

using nlohmann::json;

const std::string kToken = "token-0123456789abcdefghijklmnop";
constexpr const char* kPeer = "dddddddd-0000-4000-8000-000000000002";
constexpr const char* kTaskA = "11111111-1111-4111-8111-000000000001";
constexpr const char* kTaskB = "11111111-1111-4111-8111-000000000002";

// Each test gets its own fixture and with it a fresh service: generation start 0, no entities and
// nothing scripted. Requests go through the client from lan_sync, so the TLS and request building
// of that code take part in every check.
class SyncServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { service_.start(); }

    // Built anew for each request, because the base URL is known only once the service has
    // started.
    Pairing pairing(const std::string& token = kToken) const {
        return Pairing{service_.base_url(), "o", kPeer, token, service_.ca_pem()};
    }
    // The body is sent with POST only; for other methods the argument is ignored.
    HttpsReply send(const std::string& method, const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& query,
                    const std::string& body = "", const std::string& token = kToken) {
        const Pairing p = pairing(token);
        auto client = build_sync_client(p);
        EXPECT_TRUE(client);
        return client->send(
            sync_request(p, method, path, query,
                         method == "POST" ? std::optional<std::string_view>(body) : std::nullopt));
    }
    // A command's reply: its status and body as JSON (null for no body).
    std::pair<long, json> post(const json& command, const std::string& generation = "") {
        // An empty generation stands for the current one, so only a test of a stale generation has
        // to name it.
        auto reply = send("POST", fakes::kCommandsPath,
                          {{"generation", generation.empty() ? service_.generation() : generation}},
                          command.dump());
        return {reply.status, json::parse(reply.body, nullptr, false)};
    }
    static json command(const std::string& operation_id, json changes) {
        return json{{"operationId", operation_id}, {"deviceId", kPeer}, {"changes", changes}};
    }
    // `expected` is JSON so that a test can pass nullptr for an unconditional change or a number
    // for a checked one.
    static json change(const std::string& id, json expected, const std::string& title) {
        return json{{"id", id},
                    {"kind", "task"},
                    {"expectedVersion", expected},
                    {"data", {{"title", title}}},
                    {"deleted", false},
                    {"createdAt", "2026-01-01T00:00:00Z"}};
    }
    json get(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query,
             long expected_status = 200) {
        auto reply = send("GET", path, query);
        EXPECT_EQ(reply.status, expected_status) << reply.body;
        return json::parse(reply.body, nullptr, false);
    }

    fakes::SyncService service_{kToken};
};

// Head and versions build up from step to step: op-1 and op-2 take cursors 1 and 2, op-4 and op-6
// take 3 and 4. The refused op-3 and op-5 and the repeated op-1 take none.
TEST_F(SyncServiceTest, VersionsCursorsReceiptsAndConflicts) {
    auto [status, receipt] = post(command("op-1", {change(kTaskA, nullptr, "a1")}));
    ASSERT_EQ(status, 200);
    EXPECT_EQ(receipt["generation"], service_.generation());
    EXPECT_EQ(receipt["entities"][0]["version"], 1);
    EXPECT_EQ(post(command("op-2", {change(kTaskA, 1, "a2"), change(kTaskB, nullptr, "b1")}))
                  .second["entities"][0]["version"],
              2);
    EXPECT_EQ(service_.head(), 2);

    // The same operation id again: the stored receipt, nothing accepted anew.
    EXPECT_EQ(post(command("op-1", {change(kTaskA, 9, "other")})).second, receipt);
    EXPECT_EQ(service_.head(), 2);

    // A stale expected version: the current copies, nothing accepted.
    auto [refused, conflict] =
        post(command("op-3", {change(kTaskA, 1, "a3"), change(kTaskB, 1, "b2")}));
    EXPECT_EQ(refused, 409);
    EXPECT_EQ(conflict["error"], "CONFLICT");
    // Task A is at version 2 and is refused; task B is at 1, as expected, so it is not listed. Its
    // version is still 1 below, which shows that the matching change was not applied either.
    ASSERT_EQ(conflict["entities"].size(), 1u);
    EXPECT_EQ(conflict["entities"][0]["data"]["title"], "a2");
    EXPECT_EQ(service_.entity(kTaskB)->at("version"), 1);

    // A null expected version is unconditional unless the strict reading is on.
    EXPECT_EQ(post(command("op-4", {change(kTaskA, nullptr, "a4")})).first, 200);
    service_.set_strict_expected_version(true);
    EXPECT_EQ(post(command("op-5", {change(kTaskA, nullptr, "a5")})).first, 409);
    // The strict reading concerns existing entities only; this id is new.
    EXPECT_EQ(post(command("op-6", {change("new-id", nullptr, "n")})).first, 200);

    auto page = get(fakes::kChangesPath, {{"after", "1"}, {"limit", "25"}});
    EXPECT_EQ(page["generation"], service_.generation());
    // Behind position 1 come the batches with cursors 2, 3 and 4. The two changes of op-2 share
    // one batch.
    ASSERT_EQ(page["changes"].size(), 3u);
    EXPECT_EQ(page["changes"][0]["cursor"], 2);
    EXPECT_EQ(page["changes"][0]["operationId"], "op-2");
    EXPECT_EQ(page["changes"][2]["cursor"], 4);
    EXPECT_EQ(page["cursor"], 4);
    EXPECT_EQ(page["hasMore"], false);
}

TEST_F(SyncServiceTest, GenerationsResetsAndTheBearerCheck) {
    // Each push gets a new operation id, so task A reaches version 3 and the head position 3.
    for (int i = 0; i < 3; ++i) service_.push(kPeer, {{kTaskA, "task", {{"n", i}}}});
    const std::string old_generation = service_.generation();
    EXPECT_EQ(get(fakes::kChangesPath, {{"after", "4"}, {"limit", "25"}}, 400)["error"],
              "INVALID_CURSOR");

    service_.reset(true);
    EXPECT_NE(service_.generation(), old_generation);
    // Position 2 was valid before the reset; the new generation starts at 3, which is now the
    // lowest position accepted.
    EXPECT_EQ(get(fakes::kChangesPath, {{"after", "2"}, {"limit", "25"}}, 400)["error"],
              "INVALID_CURSOR");
    auto page = get(fakes::kChangesPath, {{"after", "3"}, {"limit", "25"}});
    EXPECT_EQ(page["generation"], service_.generation());
    EXPECT_EQ(page["cursor"], 3);
    EXPECT_EQ(post(command("op-9", {change(kTaskA, 3, "x")}), old_generation).second["error"],
              "GENERATION_CHANGED");
    // The refusal above stored no receipt, so the same operation id can still be accepted. The
    // entity outlived the reset at version 3 and goes to 4.
    EXPECT_EQ(post(command("op-9", {change(kTaskA, 3, "x")})).second["entities"][0]["version"], 4);
    EXPECT_EQ(service_.head(), 4);

    service_.reset(false);
    EXPECT_FALSE(service_.entity(kTaskA));
    EXPECT_EQ(get(fakes::kSnapshotPath, {{"limit", "1000"}})["entities"], json::array());

    // Position 4 is valid here, being both start and head, so only the altered token can cause the
    // refusal.
    EXPECT_EQ(send("GET", fakes::kChangesPath, {{"after", "4"}}, "", kToken + "x").status, 401);
}

TEST_F(SyncServiceTest, SnapshotPagesByAscendingIdUntilTheStateMoves) {
    // The cap of 2 wins over the limit of 1000 asked for below, which splits five entities into
    // the pages a b, c d and e.
    service_.set_page_sizes(25, 2);
    // Pushed out of order, so that ascending pages cannot come from the order of arrival.
    for (const char* id : {"c", "a", "e", "b", "d"})
        service_.push(kPeer, {{id, "task", json::object()}});
    const std::string generation = service_.generation();
    auto first = get(fakes::kSnapshotPath, {{"limit", "1000"}});
    EXPECT_EQ(first["cursor"], 5);
    EXPECT_EQ(first["generation"], generation);
    EXPECT_EQ(first["hasMore"], true);
    EXPECT_EQ(first["nextId"], "b");
    EXPECT_EQ(first["entities"][0]["id"], "a");
    auto next = [&](const std::string& at, const std::string& after, long status = 200) {
        return get(fakes::kSnapshotPath,
                   {{"limit", "1000"}, {"at", at}, {"afterId", after}, {"generation", generation}},
                   status);
    };
    EXPECT_EQ(next("5", "b")["nextId"], "d");
    auto last = next("5", "d");
    EXPECT_EQ(last["hasMore"], false);
    EXPECT_EQ(last["entities"].size(), 1u);
    // The generation is right and only the position is not: 4 against a head of 5.
    EXPECT_EQ(next("4", "b", 409)["error"], "SNAPSHOT_CHANGED");
    // Moves the head to 6, so a page request that was good a moment ago is now refused.
    service_.push(kPeer, {{"f", "task", json::object()}});
    EXPECT_EQ(next("5", "b", 409)["error"], "SNAPSHOT_CHANGED");
}

TEST_F(SyncServiceTest, ScriptedFaultsAndARestartWithTheStateKept) {
    service_.push(kPeer, {{kTaskA, "task", json::object()}});
    // One entry for each of the next five requests, in the order of the checks below; the none
    // entry lets the second one through unedited. The sixth finds the queue empty and gets the
    // plain answer.
    service_.script_faults(fakes::kChangesPath,
                           {fakes::no_reply(), std::nullopt, fakes::other_generation(),
                            fakes::status_reply(500), fakes::redirect_reply()});
    // Without a limit the page takes the default size.
    const std::vector<std::pair<std::string, std::string>> query{{"after", "0"}};
    EXPECT_EQ(send("GET", fakes::kChangesPath, query).outcome, HttpsReply::Outcome::no_reply);
    EXPECT_EQ(get(fakes::kChangesPath, query)["generation"], service_.generation());
    EXPECT_NE(get(fakes::kChangesPath, query)["generation"], service_.generation());
    EXPECT_EQ(send("GET", fakes::kChangesPath, query).status, 500);
    EXPECT_EQ(send("GET", fakes::kChangesPath, query).status, 302);
    EXPECT_EQ(get(fakes::kChangesPath, query)["cursor"], 1);

    // Stopped from inside a reply: that reply still goes out, the next request finds nobody.
    service_.script_faults(fakes::kChangesPath,
                           {fakes::then([&] { service_.https().stop_listening(); })});
    EXPECT_EQ(get(fakes::kChangesPath, query)["cursor"], 1);
    EXPECT_EQ(send("GET", fakes::kChangesPath, query).outcome, HttpsReply::Outcome::no_reply);
    // Read before stop() and passed to start(), so the service comes back at the same address.
    const int port = service_.port();
    service_.stop();
    service_.start(port);
    // Position 0 is still valid and the batch still there: a restart, unlike a reset, keeps
    // generation and batches.
    EXPECT_EQ(get(fakes::kChangesPath, query)["changes"][0]["entities"][0]["id"], kTaskA);
    // The refused connection never reached the service.
    EXPECT_EQ(service_.requests_to(fakes::kChangesPath).size(), 8u);
}

}  // namespace
