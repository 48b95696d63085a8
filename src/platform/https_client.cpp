#include "platform/https_client.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/wiped_text.h"

struct HttpsClient::ExtraCertificates {
    std::vector<X509*> certificates;
    ExtraCertificates() = default;
    ExtraCertificates(const ExtraCertificates&) = delete;
    ExtraCertificates& operator=(const ExtraCertificates&) = delete;
    ~ExtraCertificates() {
        for (X509* c : certificates) X509_free(c);
    }
};

namespace {

using Outcome = HttpsReply::Outcome;

// Every block of the text must be a certificate that parses; at least one is needed.
tl::expected<std::vector<X509*>, HttpsClient::BuildFailure> read_certificates(
    std::string_view pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return tl::unexpected(HttpsClient::BuildFailure::cannot_build);
    std::vector<X509*> out;
    for (;;) {
        X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (cert == nullptr) break;
        out.push_back(cert);
    }
    // The loop ends at the end of the text (no start line left) or at a broken block.
    const unsigned long error = ERR_peek_last_error();
    const bool clean_end =
        ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
    ERR_clear_error();
    if (out.empty() || !clean_end) {
        for (X509* c : out) X509_free(c);
        return tl::unexpected(HttpsClient::BuildFailure::no_certificate);
    }
    return out;
}

// Adds the client's own certificates to the verification store beside the system roots.
CURLcode add_certificates(CURL*, void* ssl_ctx, void* user) {
    const auto* extra = static_cast<const HttpsClient::ExtraCertificates*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    for (X509* c : extra->certificates) {
        if (X509_STORE_add_cert(store, c) != 1) {
            const unsigned long error = ERR_peek_last_error();
            // The same certificate twice is harmless.
            if (ERR_GET_REASON(error) != X509_R_CERT_ALREADY_IN_HASH_TABLE) {
                ERR_clear_error();
                return CURLE_SSL_CERTPROBLEM;
            }
            ERR_clear_error();
        }
    }
    return CURLE_OK;
}

bool header_safe(std::string_view token) {
    for (char ch : token) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x21 || c > 0x7e) return false;
    }
    return true;
}

struct Transfer {
    CURL* curl = nullptr;
    const HttpsRequest* request = nullptr;
    std::string body;
    bool too_large = false;
    bool status_only = false;
};

long status_of(CURL* curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// At the end of the final header block, a reply whose body is not wanted ends the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const bool blank =
        (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
    if (blank) {
        const long status = status_of(t->curl);
        if (status >= 200 && !t->request->read_body_of(status)) {
            t->status_only = true;
            return 0;
        }
    }
    return n;
}

// Counts the bytes received; the chunk that would pass the limit is dropped and ends reading.
// A body may carry a token: when it outgrows its buffer, the old buffer is wiped before it is
// freed, so that no earlier copy of it stays in the heap.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->body.size() + n > t->request->body_limit) {
        t->too_large = true;
        return 0;
    }
    if (t->body.size() + n > t->body.capacity()) {
        std::string grown;
        grown.reserve(std::max(t->body.capacity() * 2, t->body.size() + n));
        grown.append(t->body);
        wipe_text(t->body);
        t->body.swap(grown);
    }
    t->body.append(data, n);
    return n;
}

// The memory functions of libcurl and OpenSSL: every block is wiped before it goes back to the
// heap. libcurl builds the request's header text (the bearer token in it) and OpenSSL decrypts
// a reply (a token or a session in it) in buffers of their own, which they free as they are.
void wipe_block(void* block) {
    if (block != nullptr) OPENSSL_cleanse(block, malloc_usable_size(block));
}

void free_wiped(void* block) {
    wipe_block(block);
    std::free(block);
}

void* realloc_wiped(void* block, size_t size) {
    if (block == nullptr) return std::malloc(size);
    if (size == 0) {
        free_wiped(block);
        return nullptr;
    }
    void* moved = std::malloc(size);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
    free_wiped(block);
    return moved;
}

char* strdup_for_curl(const char* text) {
    const size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(length));
    if (copy != nullptr) std::memcpy(copy, text, length);
    return copy;
}

void* malloc_for_openssl(size_t size, const char*, int) { return std::malloc(size); }
void* realloc_for_openssl(void* block, size_t size, const char*, int) {
    return realloc_wiped(block, size);
}
void free_for_openssl(void* block, const char*, int) { free_wiped(block); }

// A header list whose texts are wiped before they are freed (one of them holds the token).
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() {
        for (curl_slist* item = list; item != nullptr; item = item->next) {
            OPENSSL_cleanse(item->data, std::char_traits<char>::length(item->data));
        }
        curl_slist_free_all(list);
    }
    bool add(const char* line) {
        curl_slist* grown = curl_slist_append(list, line);
        if (grown == nullptr) return false;
        list = grown;
        return true;
    }
};

}  // namespace

void init_https_clients() {
    // Refused once OpenSSL has allocated anything: it then keeps its own functions.
    CRYPTO_set_mem_functions(malloc_for_openssl, realloc_for_openssl, free_for_openssl);
    curl_global_init_mem(CURL_GLOBAL_DEFAULT, std::malloc, free_wiped, realloc_wiped,
                         strdup_for_curl, std::calloc);
}

tl::expected<HttpsClient, HttpsClient::BuildFailure> HttpsClient::build(std::string_view ca_pem) {
    HttpsClient client;
    if (ca_pem.empty()) return client;
    auto certificates = read_certificates(ca_pem);
    if (!certificates) return tl::unexpected(certificates.error());
    auto extra = std::make_shared<ExtraCertificates>();
    extra->certificates = std::move(*certificates);
    client.extra_ = std::move(extra);
    return client;
}

HttpsClient HttpsClient::limited_to(std::chrono::milliseconds limit) const {
    HttpsClient client = *this;
    client.limit_ = limit;
    return client;
}

HttpsReply HttpsClient::send(const HttpsRequest& request) const {
    HttpsReply reply;
    if (!header_safe(request.bearer_token)) return reply;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) return reply;
    CURL* curl = handle.get();
    Transfer transfer{curl, &request, {}, false, false};

    HeaderList headers;
    bool formed = true;
    for (const auto& [name, value] : request.headers) {
        formed = formed && header_safe(name) && value.find_first_of("\r\n") == std::string::npos &&
                 headers.add((name + ": " + value).c_str());
    }
    if (!request.bearer_token.empty()) {
        WipedText line;
        line.text.reserve(22 + request.bearer_token.size());
        line.text.append("Authorization: Bearer ").append(request.bearer_token);
        formed = formed && headers.add(line.text.c_str());
    }
    if (request.body) formed = formed && headers.add("Expect:");
    if (!formed) return reply;

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    const auto total_limit = limit_ ? std::min(request.total_limit, *limit_) : request.total_limit;
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(total_limit.count()));
    if (request.connect_limit) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(request.connect_limit->count()));
    }
    if (extra_) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, add_certificates);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, const_cast<ExtraCertificates*>(extra_.get()));
    }
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        const std::string_view body = request.body.value_or(std::string_view());
        // Never a null pointer: libcurl would then read the body from standard input.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else if (request.method != "GET") {
        return reply;
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    const CURLcode result = curl_easy_perform(curl);
    reply.status = status_of(curl);
    if (reply.status == 0) {
        reply.outcome = Outcome::no_reply;
    } else if (transfer.status_only) {
        reply.outcome = Outcome::status_only;
    } else if (transfer.too_large) {
        reply.outcome = Outcome::too_large;
    } else if (result != CURLE_OK) {
        reply.outcome = Outcome::cut_short;
    } else {
        reply.outcome = Outcome::complete;
        reply.body = std::move(transfer.body);
    }
    return reply;
}

std::string form_query(const std::vector<std::pair<std::string, std::string>>& pairs) {
    static const char* hex = "0123456789ABCDEF";
    auto encode = [](std::string& out, std::string_view text) {
        for (char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '*' || c == '-' || c == '.' || c == '_') {
                out += ch;
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 0xf];
            }
        }
    };
    std::string out;
    for (const auto& [key, value] : pairs) {
        if (!out.empty()) out += '&';
        encode(out, key);
        out += '=';
        encode(out, value);
    }
    return out;
}
