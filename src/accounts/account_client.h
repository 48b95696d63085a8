#pragma once
// The account service's HTTPS client: the public roots plus the account's CA certificate, a
// total limit of 15 seconds a request, no redirects.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "platform/https_client.h"

inline constexpr std::chrono::milliseconds kAccountTimeLimit{15000};
// Bodies read without a limit of their own (the sign-in answer, the release feed) are read up
// to this size, so a service the user names cannot exhaust memory.
inline constexpr std::size_t kAccountBodyLimit = 1024 * 1024;

inline constexpr std::string_view kServiceCertificateInvalid = "服务证书无效。";
inline constexpr std::string_view kSecureConnectionUnavailable = "无法建立安全连接。";

// "服务证书无效。" for a PEM text that yields no certificate, "无法建立安全连接。" when the
// client cannot be built.
tl::expected<HttpsClient, std::string> build_account_http_client(std::string_view ca_pem);

// A request of the account client: the address, its time and body limits.
HttpsRequest account_request(std::string method, std::string url);
