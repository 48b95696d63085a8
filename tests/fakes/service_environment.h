#pragma once
// The environment of every test that starts the program or a service: the account service
// setting points at loopback (the running fake, else a closed port) and no proxy is set, so no
// test reaches anything but loopback. The earlier values come back when it goes away.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/https_fake.h"

namespace fakes {

class LoopbackServices {
  public:
    // `base_url`: the running fake's address; empty for a closed loopback port.
    explicit LoopbackServices(const std::string& base_url = "") {
        const std::string base =
            base_url.empty() ? "https://127.0.0.1:" + std::to_string(closed_port()) : base_url;
        set("TAVRIN_ACCOUNT_BASE_URL", base);
        for (const char* proxy :
             {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
            set(proxy, std::nullopt);
        }
    }
    ~LoopbackServices() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }
    LoopbackServices(const LoopbackServices&) = delete;
    LoopbackServices& operator=(const LoopbackServices&) = delete;

  private:
    void set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace fakes
