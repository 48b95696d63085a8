#pragma once
// The one HTTPS client of the core (libcurl over OpenSSL). It trusts the system's public roots
// plus the certificates of an optional PEM text (for this client only), speaks only https,
// follows no redirect, and sends nothing but the headers it is given and those libcurl adds.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <utility>
#include <vector>

// Once at start, before any thread.
void init_https_clients();

struct HttpsRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    // Plain headers ("Content-Type", ...); never a secret.
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent as "Authorization: Bearer <token>" when not empty. A token with a byte outside
    // visible ASCII cannot stand in a header: the request is then not sent at all.
    std::string_view bearer_token;
    // Passed to libcurl without a copy; the caller keeps (and wipes) it.
    std::optional<std::string_view> body;
    std::chrono::milliseconds total_limit{10000};  // from connecting until the body is read
    std::optional<std::chrono::milliseconds> connect_limit;
    std::size_t body_limit = 16 * 1024 * 1024;
    // Whether the body of a reply with this status is read; otherwise the transfer ends as
    // soon as the status is known.
    std::function<bool(long status)> read_body_of = [](long) { return true; };
};

struct HttpsReply {
    enum class Outcome {
        no_reply,     // nothing before the status line, or a request that cannot be formed
        complete,     // the status and the whole body
        too_large,    // the body passed the limit; reading stopped there
        cut_short,    // the body broke off or the time limit ran out while reading it
        status_only,  // the body was not read
    };
    Outcome outcome = Outcome::no_reply;
    long status = 0;
    std::string body;  // only when complete
};

class HttpsClient {
  public:
    enum class BuildFailure { no_certificate, cannot_build };
    // An empty PEM text means the public roots only. A PEM text that yields no certificate or
    // holds a broken block is `no_certificate`.
    static tl::expected<HttpsClient, BuildFailure> build(std::string_view ca_pem);

    // The same client with each request's total limit at most `limit` (a request may still ask
    // for less).
    HttpsClient limited_to(std::chrono::milliseconds limit) const;

    HttpsReply send(const HttpsRequest& request) const;

    // The certificates of the PEM text, shared by the copies of one client.
    struct ExtraCertificates;

  private:
    std::shared_ptr<const ExtraCertificates> extra_;
    std::optional<std::chrono::milliseconds> limit_;
};

// "k1=v1&k2=v2" in the given order, HTML-form encoded: space as "+", every byte but ASCII
// letters, digits and "*-._" as %XX.
std::string form_query(const std::vector<std::pair<std::string, std::string>>& pairs);
