#pragma once
// One sync pass: read the pairing, check that this workspace is bound to it, pull the service's
// changes, send the prepared entity operations one request each, pull again and answer the
// status figures. Every failure ends the pass with one text; what was committed before it stays.
// The pass holds no database job while a request is open.
#include <chrono>
#include <filesystem>
#include <string_view>

#include "lan_sync/sync_http.h"
#include "payload/json_value.h"

struct LocalDatabase;

inline constexpr std::string_view kBindingMismatch = "配对与此工作空间不匹配，已停止同步";
inline constexpr std::string_view kGenerationMissing = "同步服务尚未完成恢复";
inline constexpr std::string_view kServiceRecovered =
    "服务已重启，已保留本机修改并恢复同步基线，稍后继续";
inline constexpr std::string_view kSyncRequestRefused = "同步服务拒绝全域请求；本机内容已保留";

// The figures of `read_lan_sync_counts` with `state` "online", or the text of the first failure.
// `time_limit` bounds each request of the pass, from sending it until its body is read.
SyncRead<payload::Json> run_lan_sync_round(LocalDatabase& database,
                                           const std::filesystem::path& pairing_path,
                                           std::chrono::milliseconds time_limit = kSyncTimeLimit);
