/*
 * Maps the platform client's build failures to two fixed texts and starts requests that already
 * carry the shared limits; the caller adds headers, body, bearer token and the choice of which
 * bodies to read.
 */
#include "accounts/account_client.h"

tl::expected<HttpsClient, std::string> build_account_http_client(std::string_view ca_pem) {
    auto client = HttpsClient::build(ca_pem);
    if (client) return std::move(*client);
    if (client.error() == HttpsClient::BuildFailure::no_certificate) {
        return tl::unexpected(std::string(kServiceCertificateInvalid));
    }
    return tl::unexpected(std::string(kSecureConnectionUnavailable));
}

HttpsRequest account_request(std::string method, std::string url) {
    HttpsRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.total_limit = kAccountTimeLimit;
    request.body_limit = kAccountBodyLimit;
    return request;
}
