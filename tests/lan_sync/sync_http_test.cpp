// The sync client against a loopback HTTPS service: the bounded reading of reply bodies, the
// trust of the pairing's CA, requests that cannot be formed, redirects, and the requests as the
// service sees them.
#include "lan_sync/sync_http.h"

#include <gtest/gtest.h>

#include "fakes/https_fake.h"

namespace {

// A complete feed page with no changes, 58 bytes long. Tests append spaces to reach a wanted size,
// as spaces after the JSON text do not change it.
const std::string kFeed = R"({"generation":"g","changes":[],"cursor":0,"hasMore":false})";
const std::string kToken = "token-0123456789abcdefghijklmnop";

class SyncHttpTest : public ::testing::Test {
  protected:
    void SetUp() override { fake_.start(); }

    // The default text only marks that no CA was given, since an empty string has a meaning of its
    // own here: a pairing without a CA.
    Pairing pairing(std::string ca = "use the fake's") const {
        return Pairing{fake_.base_url(), "o", "d", kToken,
                       ca == "use the fake's" ? fake_.ca_pem() : ca};
    }
    // Each call uses a new client, so trust or connections from an earlier call cannot affect the
    // result.
    HttpsReply get(const std::string& path, const Pairing& p) const {
        auto client = build_sync_client(p);
        EXPECT_TRUE(client);
        return client->send(sync_request(p, "GET", path, {}));
    }
    // Sends the scripted reply through the real client and the feed reader, and reduces the result
    // to "read" or the error text.
    std::string feed_answer(const fakes::Reply& reply) {
        fake_.script("/feed", {reply});
        auto page = read_feed_body(get("/feed", pairing()));
        return page ? "read" : page.error();
    }

    fakes::HttpsFake fake_;
};

fakes::Reply body(std::string text) {
    fakes::Reply r;
    r.body = std::move(text);
    return r;
}

TEST_F(SyncHttpTest, BoundedReadingOfASuccessBody) {
    // 16 MiB, the largest body that is read in full.
    const std::size_t limit = 16777216;
    fakes::Reply exact = body(kFeed + std::string(limit - kFeed.size(), ' '));
    // Uneven pieces, so the bytes must be counted across piece borders and not per piece.
    exact.chunks = {1000, 65537, 7, 300000};
    EXPECT_EQ(feed_answer(exact), "read");

    fakes::Reply over_chunked = exact;
    // A single space too many. The text would still be valid JSON, so the size alone causes the
    // refusal.
    over_chunked.body += " ";
    EXPECT_EQ(feed_answer(over_chunked), "同步响应过大");
    fakes::Reply over_plain = body(over_chunked.body);
    EXPECT_EQ(feed_answer(over_plain), "同步响应过大");
    fakes::Reply announced = body(kFeed + std::string(limit, ' '));
    announced.declared_length = 20000000;
    EXPECT_EQ(feed_answer(announced), "同步响应过大");

    // White space after the JSON text is accepted, any other character is not.
    EXPECT_EQ(feed_answer(body(kFeed + "\n  ")), "read");
    EXPECT_EQ(feed_answer(body(kFeed + "x")), "同步响应无效");
    EXPECT_EQ(feed_answer(body("")), "同步响应无效");
    fakes::Reply no_content;
    no_content.status = 204;
    EXPECT_EQ(feed_answer(no_content), "同步响应无效");
    EXPECT_EQ(feed_answer(body(R"({"generation":"\xff","changes":[],"cursor":0,"hasMore":false})")),
              "同步响应无效");

    // The whole JSON text lies within the first 2000 bytes, yet the reply is refused: a body that
    // ends early is not used even if what arrived can be parsed.
    fakes::Reply broken = body(kFeed + std::string(5000, ' '));
    broken.close_after = 2000;
    EXPECT_EQ(feed_answer(broken), "无法完整读取响应");
}

TEST_F(SyncHttpTest, ASlowBodyRunsIntoTheTimeLimit) {
    fakes::Reply slow = body(kFeed);
    // The 58 bytes go out as eight pieces 400 ms apart, at least 2.8 s in all. No single pause
    // reaches the limit of 1000 ms, so it must be the total time that ends the request.
    slow.chunks = {8};
    slow.chunk_delay = std::chrono::milliseconds(400);
    fake_.script("/slow", {slow});
    const Pairing p = pairing();
    auto request = sync_request(p, "GET", "/slow", {});
    request.total_limit = std::chrono::milliseconds(1000);
    auto reply = build_sync_client(p)->send(request);
    EXPECT_EQ(reply.outcome, HttpsReply::Outcome::cut_short);
    // Both readers look at the outcome first and give the same text, without trying to parse the
    // part that arrived.
    EXPECT_EQ(read_feed_body(reply).error(), "无法完整读取响应");
    EXPECT_EQ(read_bounded_json_body(reply).error(), "无法完整读取响应");
}

TEST_F(SyncHttpTest, TrustIsThePublicRootsPlusThisClientsOwnCa) {
    fake_.script("/feed", {body(kFeed)});
    // A pairing without a CA still gives a client. The fake's certificate then leads to no known
    // root, and the request ends without a reply.
    EXPECT_EQ(get("/feed", pairing("")).outcome, HttpsReply::Outcome::no_reply);
    EXPECT_EQ(build_sync_client(pairing("garbage")).error(), "CA 证书无效");
    std::string broken = fake_.ca_pem();
    // Damages the encoded middle and leaves the rest of the PEM text as it was, so looking for its
    // frame would not be enough. The error comes when the client is built, before a request.
    broken.insert(broken.size() / 2, "!");
    EXPECT_EQ(build_sync_client(pairing(broken)).error(), "CA 证书无效");

    EXPECT_EQ(get("/feed", pairing()).outcome, HttpsReply::Outcome::complete);
    // A second client without the CA does not reuse the first one's trust.
    EXPECT_EQ(get("/feed", pairing("")).outcome, HttpsReply::Outcome::no_reply);

    // A certificate made for other names is refused even under the right CA.
    fakes::HttpsFake other(fakes::make_test_certificates({"elsewhere.test"}, {}));
    other.start();
    Pairing p = pairing(other.ca_pem());
    p.base_url = other.base_url();
    EXPECT_EQ(get("/feed", p).outcome, HttpsReply::Outcome::no_reply);
}

TEST_F(SyncHttpTest, RequestsThatCannotBeFormedAreNotSent) {
    Pairing p = pairing();
    // The line break would end the Authorization header and start a second one, so the request
    // must not go out at all.
    p.token = "ab\r\nX-Y: 1";
    EXPECT_EQ(get("/feed", p).outcome, HttpsReply::Outcome::no_reply);
    p.token = kToken;
    // The port is the fake's own, so only the plain http scheme keeps this request from being
    // sent.
    p.base_url = "http://127.0.0.1:" + std::to_string(fake_.port());
    EXPECT_EQ(get("/feed", p).outcome, HttpsReply::Outcome::no_reply);
    // Has to come before the next cases as proof for the two above: no_reply alone would not tell
    // a request that was never sent from one that failed on the way.
    EXPECT_TRUE(fake_.requests().empty());

    fakes::SilentListener silent;
    p.base_url = "https://127.0.0.1:" + std::to_string(silent.port());
    auto request = sync_request(p, "GET", "/feed", {});
    // Bounds the wait for a peer that does not answer. As no status arrived, the outcome is
    // no_reply and not cut_short.
    request.total_limit = std::chrono::milliseconds(500);
    EXPECT_EQ(build_sync_client(p)->send(request).outcome, HttpsReply::Outcome::no_reply);
    p.base_url = "https://127.0.0.1:" + std::to_string(fakes::closed_port());
    EXPECT_EQ(get("/feed", p).outcome, HttpsReply::Outcome::no_reply);
}

TEST_F(SyncHttpTest, RedirectsAreNotFollowedAndUnwantedBodiesNotRead) {
    fakes::Reply redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", "/elsewhere"}};
    fake_.script("/moved", {redirect});
    auto reply = get("/moved", pairing());
    EXPECT_EQ(reply.status, 302);
    // A followed redirect would show up as a second request, to /elsewhere.
    EXPECT_EQ(fake_.requests().size(), 1u);

    // A refusal whose body is not wanted ends at the status, however long the body.
    fakes::Reply refused = body(std::string(20000000, 'x'));
    refused.status = 500;
    refused.chunk_delay = std::chrono::milliseconds(50);
    refused.chunks = {1024};
    fake_.script("/refused", {refused});
    const Pairing p = pairing();
    auto request = sync_request(p, "GET", "/refused", {});
    // Asked with the status of the reply; false means the body is left unread and the outcome is
    // status_only, which keeps it distinct from a complete reply with an empty body.
    request.read_body_of = [](long status) { return status >= 200 && status < 300; };
    auto status_only = build_sync_client(p)->send(request);
    EXPECT_EQ(status_only.outcome, HttpsReply::Outcome::status_only);
    EXPECT_EQ(status_only.status, 500);
}

TEST_F(SyncHttpTest, RequestsAsTheServiceSeesThem) {
    fake_.script("/v1/entities/snapshot", {body("{}")});
    Pairing p = pairing();
    // The slashes at the end of the address must not show up in the target, which is expected to
    // begin with a single one.
    p.base_url = fake_.base_url() + "//";
    auto client = build_sync_client(p);
    // Parameters keep their order and are encoded as form data: "+" becomes %2B, a space becomes
    // "+", "/" becomes %2F, and "é" its two UTF-8 bytes, %C3%A9.
    client->send(sync_request(
        p, "GET", "/v1/entities/snapshot",
        {{"limit", "1000"}, {"at", "5"}, {"afterId", "a+b c/é"}, {"generation", "G"}}));
    const std::string command = R"({"operationId":"o","deviceId":"d","changes":[]})";
    client->send(sync_request(p, "POST", "/v1/entities/commands", {{"generation", "G"}}, command));
    auto log = fake_.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].target,
              "/v1/entities/snapshot?limit=1000&at=5&afterId=a%2Bb+c%2F%C3%A9&generation=G");
    EXPECT_EQ(log[0].header("Authorization"), "Bearer " + kToken);
    EXPECT_EQ(log[1].method, "POST");
    EXPECT_EQ(log[1].target, "/v1/entities/commands?generation=G");
    EXPECT_EQ(log[1].body, command);
    EXPECT_EQ(log[1].header("Content-Type"), "application/json");
    EXPECT_EQ(log[1].header("Authorization"), "Bearer " + kToken);
    // A closed list: a header that the client adds on its own, such as User-Agent, fails the test.
    for (const auto& [name, value] : log[1].headers) {
        EXPECT_TRUE(name == "Content-Type" || name == "Authorization" || name == "Host" ||
                    name == "Accept" || name == "Content-Length" || name == "REMOTE_ADDR" ||
                    name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            << name;
    }
}

TEST_F(SyncHttpTest, APostWithoutBodyAndAServiceStartedAgainOnItsPort) {
    fake_.script("/v1/account/logout", {body("")});
    const Pairing p = pairing();
    // One client serves the whole test, so the last request shows that it can reach the service
    // again after a failure in between.
    auto client = build_sync_client(p);
    EXPECT_EQ(client->send(sync_request(p, "POST", "/v1/account/logout", {})).status, 200);
    ASSERT_EQ(fake_.requests().size(), 1u);
    EXPECT_EQ(fake_.requests()[0].body, "");
    // An empty POST still states its length as 0, so the service need not wait for a body.
    EXPECT_EQ(fake_.requests()[0].header("Content-Length"), "0");

    const int port = fake_.port();
    fake_.stop();
    EXPECT_EQ(client->send(sync_request(p, "POST", "/v1/account/logout", {})).outcome,
              HttpsReply::Outcome::no_reply);
    fake_.start(port);
    EXPECT_EQ(client->send(sync_request(p, "POST", "/v1/account/logout", {})).status, 200);
}

TEST(SyncHttp, ErrorBodiesAndReceiptsAreReadFromTheReceivedBytes) {
    HttpsReply reply;
    reply.outcome = HttpsReply::Outcome::complete;
    reply.status = 409;
    // In an error body a repeated key is allowed and the last value counts; the space at the end
    // does no harm.
    reply.body = R"({"error":"X","error":"GENERATION_CHANGED"} )";
    EXPECT_EQ(read_bounded_json_body(reply).value()["error"], "GENERATION_CHANGED");
    reply.body = "oops";
    EXPECT_EQ(read_bounded_json_body(reply).error(), "同步响应无效");
    // The body still holds "oops", but the outcome is judged first, so the size is reported and
    // not the invalid text.
    reply.outcome = HttpsReply::Outcome::too_large;
    EXPECT_EQ(read_bounded_json_body(reply).error(), "同步响应过大");

    reply.outcome = HttpsReply::Outcome::complete;
    // Receipts may also come as plain arrays, with meaning given by position: first the list of
    // entities, of seven values each, then the generation.
    reply.body = R"([[["e","k",1,{},false,"c","u"]],"g"])";
    EXPECT_EQ(read_receipt_body(reply)->entities.size(), 1u);
    // Unlike in the error body above, a repeated key makes a receipt invalid.
    reply.body = R"({"entities":[],"generation":"g","generation":"h"})";
    EXPECT_EQ(read_receipt_body(reply).error(), "同步响应无效");
    // The array form of a snapshot page: entities, cursor, generation, whether more follows, and
    // the next id.
    reply.body = R"([[],3,"g",true,"n"])";
    EXPECT_EQ(read_snapshot_body(reply)->next_id, "n");
    // The cursor must be written as an integer; 3.0 is refused although it equals 3.
    reply.body = R"([[],3.0,"g",true,"n"])";
    EXPECT_EQ(read_snapshot_body(reply).error(), "同步响应无效");
}

}  // namespace
