#pragma once
// The release check: the release feed "/app/release" of the account service, checked and
// answered with the application's own version; and opening a release's download page, only on
// the account service's own host and port.
#include <string>
#include <string_view>

#include "accounts/account_files.h"
#include "accounts/account_state.h"
#include "payload/json_value.h"

inline constexpr std::string_view kReleaseUnavailable = "暂时无法检查更新。";
inline constexpr std::string_view kReleaseInvalid = "更新信息无效。";
inline constexpr std::string_view kDownloadUrlInvalid = "下载地址无效。";
inline constexpr std::string_view kDownloadNotOpened = "无法打开下载页面。";

// Three groups of 1 to 6 ASCII digits between single full stops.
bool well_formed_version(std::string_view text);

// A download entry {"url","sha256"}: an https address with a host and no credentials, written
// back normalised, and 64 hex digits as given; null for anything else (`entry` may be null).
payload::Json validate_release_manifest(const payload::Json* entry);

// The address, normalised, when it is https on the base address's host and effective port and
// carries no credentials; otherwise "下载地址无效。".
AccountResult<std::string> validate_download_url(std::string_view base_url,
                                                 std::string_view address);

// Hands the address to the opener; "无法打开下载页面。" when it could not start one.
AccountResult<void> open_download_page(const std::string& address, const DownloadOpener& opener);

// {"current": the own version, "release": null or the checked release}, under the account
// state's lock across the request.
AccountResult<payload::Json> check_release(AccountState& state);

// Opens a download address of the account service, under the account state's lock.
AccountResult<void> open_release_download(AccountState& state, std::string_view address);
