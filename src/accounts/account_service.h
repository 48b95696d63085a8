#pragma once
// Signing in or registering at the account service, signing out and changing the password.
// Each runs under the account state's lock, across its request. They write the account files
// only: the state keeps the account read at start until the program starts again.
//
// Passwords, tokens and the pairing's plain text are never logged or put into an answer; the
// core's copies and the request bodies are overwritten with zeros once a request has completed.
#include <string_view>

#include "accounts/account_files.h"
#include "accounts/account_payloads.h"
#include "accounts/account_state.h"

inline constexpr std::string_view kLoginInputInvalid =
    "请填写有效账号信息；密码需为 6–128 个字符。";
inline constexpr std::string_view kBaseUrlMissing = "请填写 HTTPS 服务地址。";
inline constexpr std::string_view kBaseUrlInvalid = "请填写有效的 HTTPS 服务地址。";
inline constexpr std::string_view kAccountServiceUnreachable =
    "无法连接账号服务，请检查网络、服务地址和证书。";
inline constexpr std::string_view kAccountReplyInvalid = "账号服务响应无效。";
inline constexpr std::string_view kAccountSessionInvalid = "账号会话无效。";
inline constexpr std::string_view kNotSignedIn = "请先登录。";
inline constexpr std::string_view kPasswordLengthInvalid = "密码需为 6–128 个字符。";
inline constexpr std::string_view kPasswordUnchanged = "新密码不能与当前密码相同。";
inline constexpr std::string_view kPasswordServiceUnreachable = "无法连接账号服务，请检查网络。";
inline constexpr std::string_view kPasswordNotChanged = "暂时无法修改密码。";

// The base address typed by the user, trimmed of white space: an https address of a bare host
// (no credentials, path, query or fragment) in normalised form without a trailing "/".
AccountResult<std::string> normalise_account_base_url(std::string_view typed);

// Signs in or registers; on success the account's "lan-sync.dpapi" and "active-account.json"
// are saved, in that order. `login.password` is wiped on every path.
AccountResult<void> authenticate_account(AccountState& state, Login& login);

// Tells the service of the start's account (the answer ignored), then deletes its pairing file
// and "active-account.json".
AccountResult<void> logout_account(AccountState& state);

// Sends both passwords with the pairing's token; no file changes. Both passwords are wiped on
// every path.
AccountResult<void> change_account_password(AccountState& state, PasswordChange& change);
