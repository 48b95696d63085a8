/*
 * Signs a test home in as one fixed account and runs a fake planning service, whose request log
 * then answers which runs were started and how often each was polled.
 */
#include "e2e/ai_service.h"

#include "e2e/signed_in_home.h"

namespace e2e {

namespace {

const ServiceAccount kPlanner{kAiUser, "1b4e28ba-2fa1-11d2-883f-0016d3cca427",
                              "tk-planner-0123456789abcdefghijkl"};

}  // namespace

void sign_in_at_ai_service(TempHome& home, const std::string& base_url, const std::string& ca_pem) {
    sign_in_at_service(home, base_url, ca_pem, kPlanner);
}

PlanningService::PlanningService(std::size_t polls_until_ready, std::string proposal)
    : model(polls_until_ready, std::move(proposal)) {
    // The model is attached before the fake starts, so no request can arrive without it.
    model.serve_on(fake);
    fake.start();
}

std::vector<json> PlanningService::generations() const {
    std::vector<json> bodies;
    for (const auto& request : fake.requests()) {
        if (request.method == "POST" && request.target == "/v1/ai/runs") {
            // Throws if a logged body is not valid JSON.
            bodies.push_back(json::parse(request.body));
        }
    }
    return bodies;
}

std::size_t PlanningService::polls_of(const std::string& run_id) const {
    std::size_t count = 0;
    for (const auto& request : fake.requests()) {
        // The target must match whole, so longer paths below a run are not counted.
        if (request.method == "GET" && request.target == "/v1/ai/runs/" + run_id) ++count;
    }
    return count;
}

std::filesystem::path PlanningService::database(AppSession& app) const {
    return account_directory_at(app.home(), fake.base_url(), kAiUser) / "tavrin.db";
}

}  // namespace e2e
