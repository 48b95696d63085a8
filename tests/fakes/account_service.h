#pragma once
// The account service's side of the loopback fake: POST "/auth/login" and "/auth/register"
// answer a scripted status or session, POST "/v1/account/logout" and "/v1/account/password" a
// scripted status and body; the fake logs every request.
#include <string>
#include <vector>

#include "fakes/https_fake.h"

namespace fakes {

inline constexpr const char* kLoginPath = "/auth/login";
inline constexpr const char* kRegisterPath = "/auth/register";
inline constexpr const char* kLogoutPath = "/v1/account/logout";
inline constexpr const char* kPasswordPath = "/v1/account/password";

inline Reply account_reply(int status, std::string body = "") {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// A session answer in object form.
inline std::string session_body(const std::string& user_id, const std::string& device_id,
                                const std::string& token, const std::string& expires_at,
                                const std::string& email = "a@b.c",
                                const std::string& display_name = "小明") {
    return R"({"user":{"id":")" + user_id + R"(","email":")" + email + R"(","displayName":")" +
           display_name + R"("},"deviceId":")" + device_id + R"(","token":")" + token +
           R"(","expiresAt":")" + expires_at + R"("})";
}

// The requests the fake logged for one path, in arrival order.
inline std::vector<LoggedRequest> requests_to(const HttpsFake& fake, const std::string& path) {
    std::vector<LoggedRequest> out;
    for (auto& request : fake.requests()) {
        if (request.target == path) out.push_back(request);
    }
    return out;
}

}  // namespace fakes
