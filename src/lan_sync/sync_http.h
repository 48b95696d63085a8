#pragma once
// The sync client's side of the wire: its HTTPS client built from the pairing, the request
// addresses and headers, and the bounded reading of reply bodies (at most 16 MiB, held whole).
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <utility>
#include <vector>

#include "lan_sync/sync_payloads.h"
#include "payload/json_value.h"
#include "platform/https_client.h"

inline constexpr std::size_t kSyncBodyLimit = 16 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kSyncTimeLimit{10000};

inline constexpr std::string_view kSyncBodyTooLarge = "同步响应过大";
inline constexpr std::string_view kSyncBodyCutShort = "无法完整读取响应";
inline constexpr std::string_view kSyncBodyInvalid = "同步响应无效";
inline constexpr std::string_view kSyncCaInvalid = "CA 证书无效";
inline constexpr std::string_view kSyncClientUnavailable = "无法初始化安全连接";
// A changes or commands request without a reply.
inline constexpr std::string_view kSyncOffline = "离线或证书验证失败；本机内容已保留";

template <class T>
using SyncRead = tl::expected<T, std::string>;

// The client of one sync pass: the public roots plus the pairing's caPem when it is not empty,
// each request limited to `time_limit` from sending it until its body is read.
SyncRead<HttpsClient> build_sync_client(const Pairing& pairing,
                                        std::chrono::milliseconds time_limit = kSyncTimeLimit);

// A request to `path` under the pairing's base address (every trailing "/" removed, nothing
// else changed), with the query form-encoded in the given order, the bearer token and, for a
// body, "Content-Type: application/json".
HttpsRequest sync_request(const Pairing& pairing, std::string method, std::string_view path,
                          const std::vector<std::pair<std::string, std::string>>& query,
                          std::optional<std::string_view> body = std::nullopt);
// The same under a base address already without its trailing "/".
HttpsRequest sync_request(std::string_view base_address, const Pairing& pairing, std::string method,
                          std::string_view path,
                          const std::vector<std::pair<std::string, std::string>>& query,
                          std::optional<std::string_view> body = std::nullopt);

// The base address with every trailing "/" removed.
std::string_view sync_base_address(std::string_view base_url);

// The whole body of a received reply as one free JSON value.
SyncRead<payload::Json> read_bounded_json_body(const HttpsReply& reply);

// A success body read as its record: "同步响应过大", "无法完整读取响应" or "同步响应无效" in
// place of the underlying error.
SyncRead<PulledPage> read_feed_body(const HttpsReply& reply);
SyncRead<EntityReceipt> read_receipt_body(const HttpsReply& reply);
SyncRead<Snapshot> read_snapshot_body(const HttpsReply& reply);
