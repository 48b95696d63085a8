#pragma once
// The AI gateway: the page's only road to the AI planning service. It admits four requests,
// sends them under the signed-in account's pairing (its address, bearer token and CA) with the
// core's one HTTPS client, and answers the service's status and parsed body as they came.
// It keeps no state, takes no lock and writes nothing.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "accounts/account_state.h"
#include "ai_gateway/ai_gateway_payloads.h"
#include "payload/json_value.h"

inline constexpr std::string_view kAiRequestUnsupported = "不支持的 AI 请求。";
inline constexpr std::string_view kAiSignInFirst = "请先登录账号，再使用 AI 规划。";
inline constexpr std::string_view kAiAccountChanged = "账号已变化，请重新打开应用。";
inline constexpr std::string_view kAiCertificateInvalid = "服务证书无效。";
inline constexpr std::string_view kAiClientNotBuilt = "无法建立 AI 服务连接。";
inline constexpr std::string_view kAiRequestTooLarge = "本次资料过多，请缩小范围。";
inline constexpr std::string_view kAiNoAnswer = "无法确认 AI 请求结果，请检查网络后恢复。";
inline constexpr std::string_view kAiAnswerTooLarge = "AI 服务结果过大。";
inline constexpr std::string_view kAiAnswerCut = "读取 AI 服务结果失败，请恢复重试。";
inline constexpr std::string_view kAiAnswerInvalid = "AI 服务响应无效，请确认服务已升级。";

inline constexpr std::size_t kAiRequestBodyLimit = 128 * 1024;
inline constexpr std::size_t kAiAnswerBodyLimit = 1024 * 1024;

struct AiGatewayLimits {
    std::chrono::milliseconds connect{8000};
    std::chrono::milliseconds total{12000};  // from connecting until the answer body is read
};
// The command always runs with these; only tests pass shorter ones.
inline constexpr AiGatewayLimits kAiGatewayLimits{};

// POST "/v1/ai/runs", POST "/v1/ai/runs/<run id>/cancel", GET "/v1/ai/status" and
// GET "/v1/ai/runs/<run id>", compared byte for byte; a run id is the hyphenated 36-character
// UUID form in either case.
bool ai_gateway_route_allowed(std::string_view method, std::string_view path);

// {"body": the parsed answer body, "status": its HTTP status} for any status, or one finished
// sentence (the account directory and pairing texts passed on unchanged).
tl::expected<payload::Json, std::string> send_ai_gateway_request(
    const AccountState& accounts, const AiRequest& request,
    AiGatewayLimits limits = kAiGatewayLimits);
