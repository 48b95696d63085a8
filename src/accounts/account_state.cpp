#include "accounts/account_state.h"

#include <fstream>
#include <iterator>

#include "accounts/web_address.h"
#include "payload/payload.h"
#include "platform/uuid.h"

tl::expected<std::optional<ActiveAccount>, std::string> read_active_account(
    const std::filesystem::path& app_data_directory) {
    const auto file = app_data_directory / "active-account.json";
    std::error_code status_error;
    auto status = std::filesystem::status(file, status_error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return std::optional<ActiveAccount>{};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in || status.type() != std::filesystem::file_type::regular) {
        return tl::unexpected(std::string(kActiveAccountUnreadable));
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return tl::unexpected(std::string(kActiveAccountUnreadable));
    // The reader's own message is not shown: the file's text stands for every fault.
    auto account = payload::decode_text<ActiveAccount>(text);
    if (!account) return tl::unexpected(std::string(kActiveAccountUnreadable));
    auto directory = account_directory(app_data_directory, *account);
    if (!directory) return tl::unexpected(directory.error());
    return std::optional<ActiveAccount>(std::move(*account));
}

tl::expected<std::filesystem::path, std::string> account_directory(
    const std::filesystem::path& app_data_directory, const ActiveAccount& account) {
    auto user_id = canonical_uuid(account.user.id);
    if (!user_id) return tl::unexpected(std::string(kAccountIdInvalid));
    const std::string name = account.base_url + ":" + *user_id;
    return app_data_directory / "accounts" / uuid_v5(kUrlNamespaceId, name);
}

payload::Json account_status_json(const std::optional<ActiveAccount>& active,
                                  std::string_view default_base_url,
                                  const std::optional<std::filesystem::path>& unreadable_file) {
    if (!active) {
        payload::Json nobody{
            {"baseUrl", default_base_url}, {"expiresAt", nullptr}, {"user", nullptr}};
        if (unreadable_file) nobody["unreadableAccountFile"] = unreadable_file->string();
        return nobody;
    }
    return payload::Json{{"baseUrl", active->base_url},
                         {"expiresAt", active->expires_at},
                         {"user", serialize_user(active->user)}};
}

tl::expected<std::string, std::string> account_base_url_setting(std::string_view value) {
    auto address = read_web_address(value);
    if (address && address->scheme == "https" && address->username.empty() && !address->password &&
        address->path == "/" && !address->query && !address->fragment) {
        std::string normalised = serialize_web_address(*address);
        normalised.pop_back();
        if (normalised == value) return normalised;
    }
    return tl::unexpected("TAVRIN_ACCOUNT_BASE_URL is not an HTTPS address in normalised form: " +
                          std::string(value));
}
