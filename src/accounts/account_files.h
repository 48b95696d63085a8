#pragma once
// The account files under the application data directory: the atomic save every account file
// goes through, the device identifier, the protected pairing and the account session the
// release check and the password change start from.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "accounts/account_records.h"
#include "lan_sync/sync_payloads.h"
#include "platform/wiped_text.h"

inline constexpr std::string_view kAccountSaveFailed = "无法保存账号。";
inline constexpr std::string_view kDeviceIdUnreadable = "无法读取设备标识。";
inline constexpr std::string_view kDeviceIdInvalid = "设备标识无效。";
inline constexpr std::string_view kSecretNotProtected = "无法安全保存账号凭据。";
inline constexpr std::string_view kPairingMissing = "尚未配置局域网同步";
inline constexpr std::string_view kPairingInvalid = "配对文件无效";
inline constexpr std::string_view kPairingNotDecrypted =
    "无法解密配对，请使用当前 Windows 用户重新配对";
inline constexpr std::string_view kPairingAddressInvalid = "服务地址无效";
inline constexpr std::string_view kPairingNotTrusted = "需使用可信 HTTPS 服务配对";
inline constexpr std::string_view kPairingDeviceInvalid = "设备标识无效";
inline constexpr std::string_view kPairingNotCleared = "无法清除本机登录凭据。";
inline constexpr std::string_view kActiveAccountNotCleared = "无法退出当前账号。";

// A pairing file larger than this is never decrypted.
inline constexpr std::size_t kPairingFileLimit = 100000;

template <class T>
using AccountResult = tl::expected<T, std::string>;

// Writes `bytes` to `target` so that a reader sees the old or the new content: missing parents
// are made (0700), the bytes go to "account-<v4 uuid>.tmp" (0600) beside the target, are
// flushed, and renamed over it; the directory is flushed after. Any failure answers
// "无法保存账号。" and leaves no temporary file.
AccountResult<void> save_account_file(const std::filesystem::path& target, std::string_view bytes);

// The device identifier of "account-device.txt" in lower case; a missing file gets a fresh v4
// identifier saved (36 bytes, no line end). The file is read untrimmed and never rewritten.
AccountResult<std::string> load_device_id(const std::filesystem::path& app_data_directory);

// The pairing text protected for this user; the plain text is wiped whatever happens.
AccountResult<std::string> protect_account_secret(WipedText plain);

// Reads a protected pairing file and checks it: at most 100000 bytes, decrypted, a `Pairing`
// (the plain text wiped at once), an https base address of a bare host with no credentials,
// query or fragment, a token of at least 20 bytes, a device identifier that reads as a UUID.
// Answers the pairing as stored. Creates nothing.
AccountResult<Pairing> unprotect_pairing(const std::filesystem::path& file);

// What the release check and the password change start from: the account service's address
// and the extra CA certificate (PEM, may be empty). Never the token.
struct AccountSession {
    std::string base_url;
    std::string ca_pem;
};
// Without an account: `default_base_url` and no certificate. With one: its base address and
// the caPem of its directory's pairing.
AccountResult<AccountSession> load_account_session(const std::filesystem::path& app_data_directory,
                                                   const std::optional<ActiveAccount>& active,
                                                   std::string_view default_base_url);

// The sign-out's two deletions; a file already missing counts as deleted.
AccountResult<void> delete_pairing_file(const std::filesystem::path& account_directory);
AccountResult<void> delete_active_account_file(const std::filesystem::path& app_data_directory);
