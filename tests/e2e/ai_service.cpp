#include "e2e/ai_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "accounts/account_files.h"
#include "accounts/account_records.h"
#include "accounts/account_state.h"
#include "lan_sync/sync_payloads.h"
#include "payload/payload.h"

namespace e2e {

namespace {

const std::string kDevice = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
const std::string kToken = "tk-planner-0123456789abcdefghijkl";

ActiveAccount account_at(const std::string& base_url) {
    return ActiveAccount{base_url, User{kAiUser, "a@b.c", "阿"}, "2030-01-01T00:00:00Z"};
}

}  // namespace

void sign_in_at_ai_service(TempHome& home, const std::string& base_url, const std::string& ca_pem) {
    const ActiveAccount account = account_at(base_url);
    const auto data = home.app_data_directory();
    ASSERT_TRUE(save_account_file(data / "active-account.json", payload::write_text(account)));
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    auto blob = protect_account_secret(pairing_text(Pairing{base_url, kAiUser, kDevice, kToken, ca_pem}));
    if (saved) {
        ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    ASSERT_TRUE(blob) << blob.error();
    const auto directory = account_directory(data, account);
    ASSERT_TRUE(directory);
    ASSERT_TRUE(save_account_file(*directory / "lan-sync.dpapi", *blob));
}

PlanningService::PlanningService(std::size_t polls_until_ready, std::string proposal)
    : model(polls_until_ready, std::move(proposal)) {
    model.serve_on(fake);
    fake.start();
}

std::vector<json> PlanningService::generations() const {
    std::vector<json> bodies;
    for (const auto& request : fake.requests()) {
        if (request.method == "POST" && request.target == "/v1/ai/runs") {
            bodies.push_back(json::parse(request.body));
        }
    }
    return bodies;
}

std::size_t PlanningService::polls_of(const std::string& run_id) const {
    std::size_t count = 0;
    for (const auto& request : fake.requests()) {
        if (request.method == "GET" && request.target == "/v1/ai/runs/" + run_id) ++count;
    }
    return count;
}

std::filesystem::path PlanningService::database(AppSession& app) const {
    return *account_directory(app.home().app_data_directory(), account_at(fake.base_url())) / "tavrin.db";
}

}  // namespace e2e
