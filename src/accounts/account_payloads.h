#pragma once
// Account payloads: sign-in and password change (never written back, stored or logged).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "accounts/account_records.h"
#include "payload/record.h"

struct Login {
    std::string mode;
    std::string base_url;
    std::string email;
    std::string password;
    std::string display_name;
    std::string ca_pem;
    static const payload::RecordDesc& record_desc();
};

struct PasswordChange {
    std::string current_password;
    std::string new_password;
    static const payload::RecordDesc& record_desc();
};

// The body of POST /auth/login and /auth/register; `display_name` only for a registration.
struct LoginRequestBody {
    std::string device_id;
    std::optional<std::string> display_name;
    std::string email;
    std::string password;
    static const payload::RecordDesc& record_desc();
};

// The body of POST /v1/account/password.
struct PasswordChangeBody {
    std::string current_password;
    std::string new_password;
    static const payload::RecordDesc& record_desc();
};
