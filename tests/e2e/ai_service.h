#pragma once
// A loopback AI planning service with its own CA, played by the run model, and a home signed in
// at it: the account, its protected pairing and the account's own database.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "fakes/ai_run_model.h"
#include "fakes/https_fake.h"

namespace e2e {

inline const std::string kAiUser = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Signs the home in at `base_url`: the active account and its pairing, protected with the key
// file of the home's own configuration directory, carrying the service's CA.
void sign_in_at_ai_service(TempHome& home, const std::string& base_url, const std::string& ca_pem);

// The service: a started run turns "ready" with `proposal` on its k-th poll.
struct PlanningService {
    PlanningService(std::size_t polls_until_ready, std::string proposal);
    std::vector<json> generations() const;
    std::size_t polls_of(const std::string& run_id) const;
    // The signed-in account's own database, in its account directory.
    std::filesystem::path database(AppSession& app) const;

    fakes::AiRunModel model;
    fakes::HttpsFake fake;
};

}  // namespace e2e
