#pragma once
// Loopback HTTPS services for the tests: a CA and a server certificate made by the test, a
// server on 127.0.0.1 that plays scripted replies per path and logs every request, and a
// listener that accepts connections and never answers.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fakes {

// A CA and a server certificate it signed, for the names given (by default IP 127.0.0.1 and
// DNS localhost). Made fresh in memory; nothing is written to disk.
struct TestCertificates {
    std::string ca_pem;
    std::shared_ptr<X509> server_certificate;
    std::shared_ptr<EVP_PKEY> server_key;
};
TestCertificates make_test_certificates(std::vector<std::string> dns_names = {"localhost"},
                                        std::vector<std::string> ip_addresses = {"127.0.0.1"});

// One scripted reply.
struct Reply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string content_type = "application/json";
    // Body sent in chunks of these sizes (chunked transfer); the last size repeats.
    std::vector<std::size_t> chunks;
    // Waited before the status line, and before each chunk of the body.
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds chunk_delay{0};
    // The connection is closed once this many body bytes are sent.
    std::optional<std::size_t> close_after;
    // The Content-Length announced, when it is to differ from the body's size.
    std::optional<std::size_t> declared_length;
    // The connection is dropped before the status line: the client gets no reply at all.
    bool no_reply = false;
};

struct LoggedRequest {
    std::string method;
    std::string target;  // path and raw query, as sent
    std::multimap<std::string, std::string> headers;
    std::string body;
    std::string header(const std::string& name) const;
};

class HttpsFake {
  public:
    explicit HttpsFake(TestCertificates certificates = make_test_certificates());
    ~HttpsFake();
    HttpsFake(const HttpsFake&) = delete;
    HttpsFake& operator=(const HttpsFake&) = delete;

    // Starts on a free port, or on the port given (to start again where it stopped).
    void start(int port = 0);
    void stop();
    // Closes the listening socket at once, also from inside a reply: the request being answered
    // still gets its reply, later connections are refused. `stop` then ends the server.
    void stop_listening();
    int port() const { return port_; }
    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::string& ca_pem() const { return certificates_.ca_pem; }

    // The replies of a path, in turn; the last one repeats. Unscripted paths answer 404.
    void script(const std::string& path, std::vector<Reply> replies);
    std::vector<LoggedRequest> requests() const;
    // Asked first for every request; no reply falls back to the scripts.
    using Responder = std::function<std::optional<Reply>(const LoggedRequest&)>;
    void respond_with(Responder responder);

    // While held, requests are logged and then wait before their reply.
    void hold();
    void release();

  private:
    struct Server;
    Reply next_reply(const std::string& path);
    void wait_while_held();

    TestCertificates certificates_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    Responder responder_;
    std::map<std::string, std::vector<Reply>> scripts_;
    std::map<std::string, std::size_t> served_;
    std::vector<LoggedRequest> log_;
};

// Accepts TCP connections on 127.0.0.1 and never answers: a service that hangs before TLS.
class SilentListener {
  public:
    SilentListener();
    ~SilentListener();
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::vector<int> accepted_;
};

// A loopback port with nothing listening on it.
int closed_port();

}  // namespace fakes
