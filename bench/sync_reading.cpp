// The sync driver's second part: the sync client's reading of the service's replies, from the
// loopback sync service: one changes
// page of 25 batches of 40 entities (`fetch_changes_page`), and a ten-page snapshot of 10,000
// entities (`gather_recovery_snapshot`): the client, the bounded reader, the record readers and
// the page checks, up to the hand-off to the mirror. The baseline, in the same run over the same
// service, fetches the same bodies with a plain libcurl GET each (the same trusted roots and CA,
// the same bearer header) and parses them with nlohmann::json, the snapshot's further pages asked
// for from the parsed page. Both sides take turns round by round. Prints p50 and p99 of each side
// and the ratio of the medians, marked "OVER" above 1.5. `--quick` runs three rounds and only
// checks that both sides do their work.
#include "sync_reading.h"

#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "driver_support.h"
#include "fakes/sync_service.h"
#include "lan_sync/pull.h"
#include "lan_sync/sync_http.h"

namespace {

using nlohmann::json;

const std::string kToken = "bench-token-0123456789abcdefghijkl";
constexpr const char* kDevice = "dddddddd-0000-4000-8000-000000000001";
constexpr int kOperations = 250;
constexpr int kEntitiesPerOperation = 40;

void seed(fakes::SyncService& service) {
    for (int op = 0; op < kOperations; ++op) {
        std::vector<fakes::ServiceChange> changes;
        for (int i = 0; i < kEntitiesPerOperation; ++i) {
            const int n = op * kEntitiesPerOperation + i;
            changes.push_back({bench::id_of("bbbbbbbb", n),
                               "task",
                               {{"title", "任务 " + std::to_string(n) + " 的标题与说明"},
                                {"notes", "第 " + std::to_string(n) + " 条备注，带一些文字。"},
                                {"status", n % 5 == 0 ? "done" : "todo"},
                                {"priority", n % 4},
                                {"projectId", bench::id_of("aaaaaaaa", n % 100)},
                                {"labels", json::array({"工作", "家庭"})},
                                {"estimateMinutes", 15 + n % 90}}});
        }
        if (!service.push(kDevice, changes)) bench::fail("the service refused a seeded operation");
    }
}

// The public roots libcurl trusts by default, and the service's CA, as one PEM text.
std::string trusted_roots(const std::string& ca_pem) {
    CURL* curl = curl_easy_init();
    char* path = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CAINFO, &path);
    std::ifstream file(path ? path : "/etc/ssl/certs/ca-certificates.crt");
    curl_easy_cleanup(curl);
    std::stringstream text;
    text << file.rdbuf();
    return text.str() + "\n" + ca_pem;
}

size_t append(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// The plain form of one request: a GET with the bearer header, its whole body.
std::string plain_get(const std::string& url, const std::string& roots) {
    CURL* curl = curl_easy_init();
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
    curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + kToken).c_str());
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    long status = 0;
    if (curl_easy_perform(curl) != CURLE_OK) bench::fail("plain GET failed: " + url);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) bench::fail("plain GET answered " + std::to_string(status));
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return body;
}

struct Sides {
    std::vector<double> ours, baseline;
};

void report(const char* what, const Sides& sides) {
    const double ratio = bench::median(sides.ours) / bench::median(sides.baseline);
    std::printf("| %s | %.3f / %.3f | %.3f / %.3f | %.2f | <= 1.50 | %s |\n", what,
                bench::median(sides.ours), bench::percentile(sides.ours, 0.99),
                bench::median(sides.baseline), bench::percentile(sides.baseline, 0.99), ratio,
                ratio <= 1.5 ? "ok" : "OVER");
}

}  // namespace

void report_sync_reading(bool quick) {
    init_https_clients();
    fakes::SyncService service(kToken);
    service.start();
    seed(service);

    const Pairing pairing{service.base_url(), "owner", kDevice, kToken, service.ca_pem()};
    auto client = build_sync_client(pairing);
    if (!client) bench::fail("no client: " + client.error());
    const std::string base = service.base_url();
    const std::string roots = trusted_roots(service.ca_pem());

    auto ours_changes = [&] {
        const auto start = bench::Clock::now();
        auto page = fetch_changes_page(*client, base, pairing, 0);
        const double ms = bench::elapsed_ms(start);
        if (!page || !*page || (*page)->page.changes.size() != 25 ||
            (*page)->page.changes.back().entities.size() != kEntitiesPerOperation) {
            bench::fail("the changes page was not read whole");
        }
        return ms;
    };
    auto plain_changes = [&] {
        const auto start = bench::Clock::now();
        const json page =
            json::parse(plain_get(base + fakes::kChangesPath + "?after=0&limit=25", roots));
        const double ms = bench::elapsed_ms(start);
        if (page["changes"].size() != 25) bench::fail("the plain changes page was short");
        return ms;
    };
    auto ours_snapshot = [&] {
        const auto start = bench::Clock::now();
        auto snapshot = gather_recovery_snapshot(*client, base, pairing);
        const double ms = bench::elapsed_ms(start);
        if (!snapshot) bench::fail("the snapshot read failed: " + snapshot.error().text());
        if (snapshot->entities.size() != kOperations * kEntitiesPerOperation) {
            bench::fail("the snapshot was not read whole");
        }
        return ms;
    };
    auto plain_snapshot = [&] {
        const auto start = bench::Clock::now();
        std::size_t entities = 0;
        std::string url = base + fakes::kSnapshotPath + "?limit=1000";
        while (true) {
            const json page = json::parse(plain_get(url, roots));
            entities += page["entities"].size();
            if (!page["hasMore"].get<bool>()) break;
            url = base + fakes::kSnapshotPath +
                  "?limit=1000&at=" + std::to_string(page["cursor"].get<std::int64_t>()) +
                  "&afterId=" + page["nextId"].get<std::string>() +
                  "&generation=" + page["generation"].get<std::string>();
        }
        const double ms = bench::elapsed_ms(start);
        if (entities != kOperations * kEntitiesPerOperation)
            bench::fail("the plain snapshot was short");
        return ms;
    };

    // One round of each unmeasured, then the sides in turn.
    ours_changes(), plain_changes(), ours_snapshot(), plain_snapshot();
    Sides changes, snapshot;
    const int rounds = quick ? 3 : 31;
    for (int round = 0; round < rounds; ++round) {
        changes.baseline.push_back(plain_changes());
        changes.ours.push_back(ours_changes());
        snapshot.baseline.push_back(plain_snapshot());
        snapshot.ours.push_back(ours_snapshot());
    }
    service.stop();

    std::printf("sync replies read from the loopback service, %d rounds\n", rounds);
    std::printf(
        "| reply | ours p50 / p99 ms | baseline p50 / p99 ms | ratio | target | result |\n");
    std::printf("|---|---|---|---|---|---|\n");
    report("changes page, 25 batches of 40 entities", changes);
    report("snapshot, 10 pages of 1,000 entities", snapshot);
}
