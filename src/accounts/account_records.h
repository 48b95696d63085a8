#pragma once
// The account records stored in "active-account.json" and written back to the page.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

struct User {
    std::string id;
    std::string email;
    std::string display_name;
};

struct ActiveAccount {
    std::string base_url;
    User user;
    std::string expires_at;
};

// Reads an `ActiveAccount` from JSON text: an object (members in any order, unknown members
// skipped, none repeated or missing, texts only) or an array [baseUrl, user, expiresAt], with a
// `User` inside in either form ([id, email, displayName]). None when the text is not one.
std::optional<ActiveAccount> read_active_account_record(std::string_view text);

// {"displayName","email","id"} as a JSON object.
nlohmann::json serialize_user(const User& user);
