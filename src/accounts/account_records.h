#pragma once
// The account records: the signed-in person, the account service's session answer, the account
// kept in "active-account.json". They are read by the record engine from JSON text (object or
// array form, unknown members skipped, no member repeated, missing or null) and written in
// declared member order.
#include <string>

#include "payload/json_value.h"
#include "payload/record.h"

struct User {
    std::string id;
    std::string email;
    std::string display_name;
    static const payload::RecordDesc& record_desc();
};

// Read once from a sign-in or registration answer, never stored whole; `token` is a secret.
struct Session {
    User user;
    std::string device_id;
    std::string token;
    std::string expires_at;
    static const payload::RecordDesc& record_desc();
};

struct ActiveAccount {
    std::string base_url;
    User user;
    std::string expires_at;
    static const payload::RecordDesc& record_desc();
};

// {"displayName","email","id"} as a JSON value.
payload::Json serialize_user(const User& user);
