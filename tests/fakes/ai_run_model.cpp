/*
 * Answers the planning routes from a map of runs keyed by the id the client chose. `serve_on`
 * installs `answer` as the fake's responder; `answer` finds or creates the run, moves its state
 * and has `run_reply` build the JSON. A request it does not recognise yields no reply, which sends
 * the fake on to its scripts. One mutex guards the map, because requests arrive on server threads
 * while a test calls `state_of`.
 */
#include "fakes/ai_run_model.h"

#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

namespace fakes {

namespace {

constexpr std::string_view kRuns = "/v1/ai/runs";
constexpr std::string_view kRunsSlash = "/v1/ai/runs/";
constexpr std::string_view kCancel = "/cancel";

Reply json_reply(int status, const nlohmann::json& body) {
    Reply r;
    r.status = status;
    r.body = body.dump();
    return r;
}

Reply not_found() { return json_reply(404, {{"error", "AI_RUN_NOT_FOUND"}}); }

}  // namespace

AiRunModel::AiRunModel(std::size_t polls_until_ready, std::string proposal)
    : polls_until_ready_(polls_until_ready), proposal_(std::move(proposal)) {}

void AiRunModel::serve_on(HttpsFake& fake) {
    fake.respond_with([this](const LoggedRequest& request) { return answer(request); });
}

// Takes no lock itself: `answer` calls it with the mutex held. The proposal is parsed at this
// point, so text that is not valid JSON throws when a run is first reported ready, not in the
// constructor.
Reply AiRunModel::run_reply(const std::string& id, const Run& run) const {
    nlohmann::json body{{"id", id}, {"status", run.state}};
    if (run.state == "ready") body["proposal"] = nlohmann::json::parse(proposal_);
    return json_reply(200, body);
}

std::optional<Reply> AiRunModel::answer(const LoggedRequest& request) {
    const std::string_view target = request.target;
    std::lock_guard lock(mutex_);
    if (request.method == "GET" && target == "/v1/ai/status") {
        return json_reply(200, {{"enabled", true}});
    }
    if (request.method == "POST" && target == kRuns) {
        // With exceptions turned off, a malformed body parses to a discarded value, which is not
        // an object and so gets the 400.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("id") || !body["id"].is_string()) {
            return json_reply(400, {{"error", "AI_INVALID_REQUEST"}});
        }
        const std::string id = body["id"].get<std::string>();
        // Starting an id again keeps the existing run and reports its present state, without
        // counting as a poll.
        auto [it, inserted] = runs_.try_emplace(id);
        return run_reply(id, it->second);
    }
    if (target.substr(0, kRunsSlash.size()) != kRunsSlash) return std::nullopt;
    std::string_view rest = target.substr(kRunsSlash.size());
    // The id must be non-empty: `r1/cancel` cancels `r1`, while a bare `/cancel` is not taken as a
    // cancel.
    const bool cancel = request.method == "POST" && rest.size() > kCancel.size() &&
                        rest.substr(rest.size() - kCancel.size()) == kCancel;
    if (cancel) rest.remove_suffix(kCancel.size());
    if (!cancel && request.method != "GET") return std::nullopt;
    auto it = runs_.find(std::string(rest));
    if (it == runs_.end()) return not_found();
    Run& run = it->second;
    // Only a running run can change. Cancelling a ready run leaves it ready and returns its
    // proposal; polling a cancelled one leaves it cancelled. With `polls_until_ready_` 2, the
    // first GET counts 1 and answers running, the second counts 2 and answers ready; 0 behaves
    // like 1.
    if (cancel) {
        if (run.state == "running") run.state = "cancelled";
    } else if (run.state == "running" && ++run.polls >= polls_until_ready_) {
        run.state = "ready";
    }
    return run_reply(it->first, run);
}

// Reading the state here does not count as a poll, so a test can look without moving the run on.
std::optional<std::string> AiRunModel::state_of(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = runs_.find(id);
    if (it == runs_.end()) return std::nullopt;
    return it->second.state;
}

}  // namespace fakes
