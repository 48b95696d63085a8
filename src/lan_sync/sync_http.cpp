#include "lan_sync/sync_http.h"

#include "payload/payload.h"

namespace {

tl::unexpected<std::string> failure(std::string_view text) {
    return tl::unexpected(std::string(text));
}

// The received body, or the text of why there is none to parse.
SyncRead<std::string_view> received_body(const HttpsReply& reply) {
    switch (reply.outcome) {
        case HttpsReply::Outcome::complete:
            return std::string_view(reply.body);
        case HttpsReply::Outcome::too_large:
            return failure(kSyncBodyTooLarge);
        default:
            return failure(kSyncBodyCutShort);
    }
}

template <class T>
SyncRead<T> read_record_body(const HttpsReply& reply) {
    auto body = received_body(reply);
    if (!body) return tl::unexpected(std::move(body.error()));
    auto record = payload::decode_text<T>(*body);
    if (!record) return failure(kSyncBodyInvalid);
    return std::move(*record);
}

}  // namespace

SyncRead<HttpsClient> build_sync_client(const Pairing& pairing,
                                        std::chrono::milliseconds time_limit) {
    auto client = HttpsClient::build(pairing.ca_pem);
    if (!client) {
        return failure(client.error() == HttpsClient::BuildFailure::no_certificate
                           ? kSyncCaInvalid
                           : kSyncClientUnavailable);
    }
    return client->limited_to(time_limit);
}

std::string_view sync_base_address(std::string_view base_url) {
    while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
    return base_url;
}

HttpsRequest sync_request(const Pairing& pairing, std::string method, std::string_view path,
                          const std::vector<std::pair<std::string, std::string>>& query,
                          std::optional<std::string_view> body) {
    return sync_request(sync_base_address(pairing.base_url), pairing, std::move(method), path,
                        query, body);
}

HttpsRequest sync_request(std::string_view base_address, const Pairing& pairing, std::string method,
                          std::string_view path,
                          const std::vector<std::pair<std::string, std::string>>& query,
                          std::optional<std::string_view> body) {
    HttpsRequest request;
    request.method = std::move(method);
    request.url = std::string(base_address) + std::string(path);
    if (!query.empty()) request.url += "?" + form_query(query);
    request.bearer_token = pairing.token;
    if (body) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = body;
    }
    request.total_limit = kSyncTimeLimit;
    request.body_limit = kSyncBodyLimit;
    return request;
}

SyncRead<payload::Json> read_bounded_json_body(const HttpsReply& reply) {
    auto body = received_body(reply);
    if (!body) return tl::unexpected(std::move(body.error()));
    auto value = payload::parse_json_text(*body);
    if (!value) return failure(kSyncBodyInvalid);
    return std::move(*value);
}

SyncRead<PulledPage> read_feed_body(const HttpsReply& reply) {
    auto body = received_body(reply);
    if (!body) return tl::unexpected(std::move(body.error()));
    auto page = read_pulled_page(*body);
    if (!page) return failure(kSyncBodyInvalid);
    return std::move(*page);
}

SyncRead<EntityReceipt> read_receipt_body(const HttpsReply& reply) {
    return read_record_body<EntityReceipt>(reply);
}

SyncRead<Snapshot> read_snapshot_body(const HttpsReply& reply) {
    return read_record_body<Snapshot>(reply);
}
