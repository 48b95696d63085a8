#include "accounts/account_records.h"

#include <set>
#include <vector>

namespace {

using nlohmann::json;

// Parses strictly (white space around one value only) and refuses a member name that occurs
// twice in one object, which the JSON library would otherwise resolve silently.
std::optional<json> parse_without_repeated_members(std::string_view text) {
    std::vector<std::set<std::string>> open_objects;
    bool repeated = false;
    json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                open_objects.emplace_back();
                break;
            case json::parse_event_t::key:
                if (!open_objects.back().insert(parsed.get<std::string>()).second) repeated = true;
                break;
            case json::parse_event_t::object_end:
                open_objects.pop_back();
                break;
            default:
                break;
        }
        return true;
    };
    json value = json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
    if (value.is_discarded() || repeated) return std::nullopt;
    return value;
}

std::optional<std::string> text_member(const json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<User> read_user(const json& value) {
    json id, email, display_name;
    if (value.is_array()) {
        if (value.size() != 3) return std::nullopt;
        id = value[0], email = value[1], display_name = value[2];
    } else if (value.is_object()) {
        if (!value.contains("id") || !value.contains("email") || !value.contains("displayName")) {
            return std::nullopt;
        }
        id = value["id"], email = value["email"], display_name = value["displayName"];
    } else {
        return std::nullopt;
    }
    auto id_text = text_member(id);
    auto email_text = text_member(email);
    auto name_text = text_member(display_name);
    if (!id_text || !email_text || !name_text) return std::nullopt;
    return User{*id_text, *email_text, *name_text};
}

}  // namespace

std::optional<ActiveAccount> read_active_account_record(std::string_view text) {
    auto parsed = parse_without_repeated_members(text);
    if (!parsed) return std::nullopt;
    const json& value = *parsed;
    json base_url, user, expires_at;
    if (value.is_array()) {
        if (value.size() != 3) return std::nullopt;
        base_url = value[0], user = value[1], expires_at = value[2];
    } else if (value.is_object()) {
        if (!value.contains("baseUrl") || !value.contains("user") || !value.contains("expiresAt")) {
            return std::nullopt;
        }
        base_url = value["baseUrl"], user = value["user"], expires_at = value["expiresAt"];
    } else {
        return std::nullopt;
    }
    auto base_url_text = text_member(base_url);
    auto user_record = read_user(user);
    auto expires_text = text_member(expires_at);
    if (!base_url_text || !user_record || !expires_text) return std::nullopt;
    return ActiveAccount{*base_url_text, *user_record, *expires_text};
}

json serialize_user(const User& user) {
    return json{{"id", user.id}, {"email", user.email}, {"displayName", user.display_name}};
}
