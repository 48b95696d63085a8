#pragma once
// The AI planning service's routes played by a small run model on a loopback fake: a started
// run is "running", turns "ready" with the set proposal on its k-th poll, and can be cancelled;
// an unknown run answers 404 {"error":"AI_RUN_NOT_FOUND"}; the status is {"enabled":true}.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "fakes/https_fake.h"

namespace fakes {

class AiRunModel {
  public:
    // `proposal`: the JSON text a ready run carries as its "proposal".
    explicit AiRunModel(std::size_t polls_until_ready = 1, std::string proposal = "{}");
    // Serves the AI routes of `fake` from this model (which must outlive the fake's use).
    void serve_on(HttpsFake& fake);
    std::optional<Reply> answer(const LoggedRequest& request);
    // The state of a run ("running", "ready", "cancelled"), if it was started.
    std::optional<std::string> state_of(const std::string& id) const;

  private:
    struct Run {
        std::string state = "running";
        std::size_t polls = 0;
    };
    Reply run_reply(const std::string& id, const Run& run) const;

    std::size_t polls_until_ready_;
    std::string proposal_;
    mutable std::mutex mutex_;
    std::map<std::string, Run> runs_;
};

}  // namespace fakes
