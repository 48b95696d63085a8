#pragma once
// Account records: sign-in and password change (never written back, stored or logged), the user and
// the active account.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

struct User {
    std::string id;
    std::string email;
    std::string display_name;
    static const payload::RecordDesc& record_desc();
};

// The signed-in account as kept in "active-account.json".
struct ActiveAccount {
    std::string base_url;
    User user;
    std::string expires_at;
    static const payload::RecordDesc& record_desc();
};
