#include "ai_gateway/ai_gateway.h"

#include <utility>

#include "accounts/account_files.h"
#include "payload/json_writer.h"
#include "payload/payload.h"
#include "platform/https_client.h"
#include "platform/wiped_text.h"

namespace {

constexpr std::string_view kRuns = "/v1/ai/runs";
constexpr std::string_view kRunsSlash = "/v1/ai/runs/";
constexpr std::string_view kCancel = "/cancel";
constexpr std::size_t kRunIdLength = 36;

tl::unexpected<std::string> failure(std::string_view text) {
    return tl::unexpected(std::string(text));
}

bool hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 8-4-4-4-12 hex digits with hyphens between the groups.
bool run_id(std::string_view text) {
    if (text.size() != kRunIdLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place ? text[i] != '-' : !hex_digit(text[i])) return false;
    }
    return true;
}

// "/v1/ai/runs/" + a run id + `suffix`, exactly.
bool run_path(std::string_view path, std::string_view suffix) {
    if (path.size() != kRunsSlash.size() + kRunIdLength + suffix.size()) return false;
    return path.substr(0, kRunsSlash.size()) == kRunsSlash &&
           path.substr(kRunsSlash.size() + kRunIdLength) == suffix &&
           run_id(path.substr(kRunsSlash.size(), kRunIdLength));
}

std::string_view without_trailing_slashes(std::string_view address) {
    while (!address.empty() && address.back() == '/') address.remove_suffix(1);
    return address;
}

bool has_body(const AiRequest& request) { return request.body && !request.body->is_null(); }

// The client's outcome in the gateway's words; the parsed answer when the body came whole.
tl::expected<payload::Json, std::string> read_answer(HttpsReply& reply) {
    switch (reply.outcome) {
        case HttpsReply::Outcome::no_reply:
            return failure(kAiNoAnswer);
        case HttpsReply::Outcome::too_large:
            return failure(kAiAnswerTooLarge);
        case HttpsReply::Outcome::cut_short:
        case HttpsReply::Outcome::status_only:
            return failure(kAiAnswerCut);
        case HttpsReply::Outcome::complete:
            break;
    }
    WipedText body;
    body.text = std::move(reply.body);
    auto parsed = payload::parse_json_text(body.text);
    if (!parsed) return failure(kAiAnswerInvalid);
    return payload::Json{{"body", std::move(*parsed)}, {"status", reply.status}};
}

}  // namespace

bool ai_gateway_route_allowed(std::string_view method, std::string_view path) {
    if (method == "POST") return path == kRuns || run_path(path, kCancel);
    if (method == "GET") return path == "/v1/ai/status" || run_path(path, "");
    return false;
}

tl::expected<payload::Json, std::string> send_ai_gateway_request(const AccountState& accounts,
                                                                 const AiRequest& request,
                                                                 AiGatewayLimits limits) {
    const bool post = request.method == "POST";
    if (!ai_gateway_route_allowed(request.method, request.path) || (!post && has_body(request))) {
        return failure(kAiRequestUnsupported);
    }
    if (!accounts.active) return failure(kAiSignInFirst);
    const ActiveAccount& account = *accounts.active;
    auto directory = account_directory(accounts.app_data_directory, account);
    if (!directory) return tl::unexpected(std::move(directory.error()));
    auto pairing = unprotect_pairing(*directory / "lan-sync.dpapi");
    if (!pairing) return tl::unexpected(std::move(pairing.error()));
    WipedText token;
    token.text = std::move(pairing->token);
    const std::string_view base = without_trailing_slashes(account.base_url);
    if (without_trailing_slashes(pairing->base_url) != base ||
        pairing->owner_id != account.user.id) {
        return failure(kAiAccountChanged);
    }

    auto client = HttpsClient::build(pairing->ca_pem);
    if (!client) {
        return failure(client.error() == HttpsClient::BuildFailure::no_certificate
                           ? kAiCertificateInvalid
                           : kAiClientNotBuilt);
    }

    HttpsRequest out;
    out.method = post ? "POST" : "GET";
    out.url = std::string(base) + request.path;
    out.bearer_token = token.text;
    out.total_limit = limits.total;
    out.connect_limit = limits.connect;
    out.body_limit = kAiAnswerBodyLimit;
    WipedText body;
    if (post) {
        // The value writer repairs invalid UTF-8, so writing the body cannot fail.
        body.text = has_body(request) ? payload::write_json(*request.body) : "{}";
        if (body.text.size() > kAiRequestBodyLimit) return failure(kAiRequestTooLarge);
        out.headers = {{"Content-Type", "application/json"}};
        out.body = body.text;
    }
    HttpsReply reply = client->send(out);
    return read_answer(reply);
}
