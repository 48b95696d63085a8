#pragma once
// The shared state registered under "accounts", and the account files read at start.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "accounts/account_records.h"
#include "runtime/arrival_lock.h"

// The account service address used while nobody is signed in, unless the setting
// TAVRIN_ACCOUNT_BASE_URL names another at start.
inline constexpr std::string_view kDefaultAccountBaseUrl = "https://account.tavrin.app";

inline constexpr std::string_view kActiveAccountUnreadable = "无法读取当前账号。";
inline constexpr std::string_view kAccountIdInvalid = "账号标识无效。";

// Opens a checked download address in the user's browser; false when nothing could be started.
using DownloadOpener = std::function<bool(const std::string& address)>;

struct AccountState {
    std::filesystem::path app_data_directory;
    std::optional<ActiveAccount> active;  // read once at start, never replaced in this process
    // The account file that could not be used at start, so that nobody is signed in; none when
    // it was read or there was none.
    std::optional<std::filesystem::path> unreadable_file;
    std::string default_base_url = std::string(kDefaultAccountBaseUrl);
    // Held by the account and release operations across their requests, in arrival order;
    // `account_status` never takes it.
    ArrivalOrderLock lock;
    DownloadOpener open_download;
};

// Reads "active-account.json" in the application data directory: none when the file is missing,
// "无法读取当前账号。" when it cannot be read or holds no account record, "账号标识无效。" when
// the account's user id is not a UUID. Writes and creates nothing.
tl::expected<std::optional<ActiveAccount>, std::string> read_active_account(
    const std::filesystem::path& app_data_directory);

// accounts/<v5 UUID (URL namespace) of baseUrl + ":" + canonical user id>, or "账号标识无效。".
// Creates nothing.
tl::expected<std::filesystem::path, std::string> account_directory(
    const std::filesystem::path& app_data_directory, const ActiveAccount& account);

// The account status object {"baseUrl","expiresAt","user"} of the active account, or of nobody
// (the default address, null, null). The expiry is passed on as stored, even when it has passed.
// An account file that could not be used at start adds "unreadableAccountFile", its path.
payload::Json account_status_json(
    const std::optional<ActiveAccount>& active,
    std::string_view default_base_url = kDefaultAccountBaseUrl,
    const std::optional<std::filesystem::path>& unreadable_file = std::nullopt);

// The account service address named by TAVRIN_ACCOUNT_BASE_URL: an https address of a bare host
// in normalised form (lower case, no default port, no trailing "/"), else the text that stops
// the start.
tl::expected<std::string, std::string> account_base_url_setting(std::string_view value);
