/*
 * Runs a TLS server on loopback whose certificate chain is generated in memory, and plays replies
 * chosen per request. A request is logged, waits while the fake is held, then goes to the
 * responder and, if that gives nothing, to the path's script; `play` turns the chosen reply into a
 * response, or the connection is dropped. Handlers run on the server's threads, so one mutex
 * guards the log, the scripts, the responder and the hold flag. `start` comes before any traffic,
 * and held requests must be released before `stop` can finish. Two raw-socket helpers cover peers
 * that stay silent or are absent.
 */
#include "fakes/https_fake.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace fakes {

namespace {

std::shared_ptr<EVP_PKEY> new_key() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr) throw std::runtime_error("key generation failed");
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

// `issuer` supplies the key that an authority identifier refers to and `cert` the one that a
// subject identifier hashes, so both certificates must already have their public keys. The
// certificate takes a copy of the extension, hence the free.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr) throw std::runtime_error("extension failed");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Leaves the certificate unsigned, so that the caller can add extensions first. A null `issuer`
// makes it name itself as issuer, as the CA does.
std::shared_ptr<X509> new_certificate(const std::string& common_name, EVP_PKEY* key, X509* issuer,
                                      long serial) {
    std::shared_ptr<X509> cert(X509_new(), X509_free);
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, which tolerates small clock differences, until seven days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

void sign(X509* cert, EVP_PKEY* key) {
    if (X509_sign(cert, key, EVP_sha256()) == 0) throw std::runtime_error("signing failed");
}

}  // namespace

TestCertificates make_test_certificates(std::vector<std::string> dns_names,
                                        std::vector<std::string> ip_addresses) {
    auto ca_key = new_key();
    auto ca = new_certificate("Tavrin test CA", ca_key.get(), nullptr, 1);
    add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Must be present before the server certificate is built: its `keyid` extension copies this
    // identifier from the CA.
    add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    sign(ca.get(), ca_key.get());

    auto key = new_key();
    auto server = new_certificate("Tavrin test service", key.get(), ca.get(), 2);
    std::string names;
    for (const auto& d : dns_names) names += (names.empty() ? "" : ",") + ("DNS:" + d);
    for (const auto& ip : ip_addresses) names += (names.empty() ? "" : ",") + ("IP:" + ip);
    add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
    if (!names.empty()) add_extension(server.get(), ca.get(), NID_subject_alt_name, names);
    // Signed last, with the CA's key: the signature covers the extensions, so adding one
    // afterwards would invalidate it.
    sign(server.get(), ca_key.get());

    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(bio.get(), ca.get());
    char* data = nullptr;
    // The pointer refers to the BIO's own memory and is not null-terminated, so the text is copied
    // by length before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return TestCertificates{std::string(data, static_cast<std::size_t>(size)), server, key};
}

std::string LoggedRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

struct HttpsFake::Server {
    httplib::SSLServer server;
    Server(X509* cert, EVP_PKEY* key) : server(cert, key) {}
};

HttpsFake::HttpsFake(TestCertificates certificates) : certificates_(std::move(certificates)) {}

// Releases first: a handler still waiting in `wait_while_held` would keep the server thread from
// ending, and the join in `stop` would hang.
HttpsFake::~HttpsFake() {
    release();
    stop();
}

Reply HttpsFake::next_reply(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = scripts_.find(path);
    if (it == scripts_.end() || it->second.empty()) {
        Reply missing;
        missing.status = 404;
        return missing;
    }
    std::size_t& served = served_[path];
    // With two scripted replies, requests get index 0, 1, 1 and so on: at `served` 5 the index is
    // min(5, 1) = 1.
    const std::size_t index = std::min(served, it->second.size() - 1);
    ++served;
    return it->second[index];
}

void HttpsFake::wait_while_held() {
    std::unique_lock lock(mutex_);
    // The predicate is checked under the mutex before sleeping, so a release that came earlier is
    // not missed.
    released_.wait(lock, [&] { return !held_; });
}

namespace {

// Sends the scripted body: at once, chunked, slowly, cut off after some bytes, or under
// another announced length.
void play(const Reply& reply, httplib::Response& res) {
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    // A reply with no special transfer behaviour goes out as ordinary content; `delay` has already
    // been spent and does not count as special.
    const bool plain = reply.chunks.empty() && !reply.close_after && !reply.declared_length &&
                       reply.chunk_delay.count() == 0;
    if (plain) {
        if (!reply.body.empty()) res.set_content(reply.body, reply.content_type);
        return;
    }
    // The body and the counters are shared, because the provider lambdas are copied and run after
    // this function has returned and `reply` is gone.
    const auto body = std::make_shared<std::string>(reply.body);
    const std::vector<std::size_t> chunks =
        reply.chunks.empty() ? std::vector<std::size_t>{64 * 1024} : reply.chunks;
    // Clamped to the body's size, so `close_after` 100 on a 40-byte body stops at 40.
    const std::size_t stop_at = std::min(reply.close_after.value_or(body->size()), body->size());
    const auto delay = reply.chunk_delay;
    auto sent = std::make_shared<std::size_t>(0);
    auto step = std::make_shared<std::size_t>(0);
    // One chunk; false (which closes the connection) once the bytes meant to go out are sent.
    auto write_next = [=](httplib::DataSink& sink, std::size_t room) {
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        if (*sent >= stop_at) return false;
        // For sizes {10, 20} and a 50-byte body the chunks are 10, 20 and 20.
        const std::size_t size = chunks[std::min(*step, chunks.size() - 1)];
        ++*step;
        // `room` is what is left of the announced length, so a declared length shorter than the
        // body ends the transfer there.
        const std::size_t n = std::min({size, stop_at - *sent, room});
        if (!sink.write(body->data() + *sent, n)) return false;
        *sent += n;
        return true;
    };
    // These cases announce a Content-Length. If it promises more than is sent, for instance 100
    // declared over a 40-byte body, `write_next` returns false after 40 and the client sees a
    // truncated reply.
    if (reply.chunks.empty() || reply.declared_length || reply.close_after) {
        const std::size_t length = reply.declared_length.value_or(body->size());
        res.set_content_provider(length, reply.content_type,
                                 [=](std::size_t, std::size_t room, httplib::DataSink& sink) {
                                     return write_next(sink, room);
                                 });
    } else {
        res.set_chunked_content_provider(reply.content_type,
                                         [=](std::size_t, httplib::DataSink& sink) {
                                             // Checked before `write_next`, whose false would
                                             // abort the connection; `done` sends the closing
                                             // chunk, so the client sees a complete body.
                                             if (*sent >= body->size()) {
                                                 sink.done();
                                                 return true;
                                             }
                                             return write_next(sink, body->size());
                                         });
    }
}

int port_of(const sockaddr_in& address) { return ntohs(address.sin_port); }

// Drops the server's side of the connection from `peer_port` to `local_port` without a word: the
// socket is replaced under its descriptor by /dev/null, so the connection closes at once and the
// server's own later writes and its close go nowhere.
void drop_connection(int local_port, int peer_port) {
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr) return;
    while (dirent* entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        // Leaves the standard streams alone, and the descriptor this directory listing is being
        // read through.
        if (fd <= 2 || fd == ::dirfd(fds)) continue;
        sockaddr_in local{}, peer{};
        socklen_t local_size = sizeof local, peer_size = sizeof peer;
        // Descriptors that are not connected sockets fail one of the two calls. Both ports are
        // compared in this direction because a client in the same process has a socket with the
        // ports swapped, and that one must stay open.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
            local.sin_family != AF_INET || port_of(local) != local_port ||
            port_of(peer) != peer_port) {
            continue;
        }
        // Putting another file under the same number keeps the number taken, so the server's later
        // close cannot hit an unrelated descriptor that reused it.
        const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ::dup2(nothing, fd);
        ::close(nothing);
        break;
    }
    ::closedir(fds);
}

}  // namespace

void HttpsFake::start(int port) {
    server_ = std::make_unique<Server>(certificates_.server_certificate.get(),
                                       certificates_.server_key.get());
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        LoggedRequest logged{req.method, req.target, {}, req.body};
        for (const auto& [k, v] : req.headers) logged.headers.emplace(k, v);
        Responder responder;
        {
            std::lock_guard lock(mutex_);
            // Logged before the hold, so a test can see that a request has arrived while its reply
            // is still held back.
            log_.push_back(logged);
            // Copied under the lock and called outside it: the mutex is not recursive, so a
            // responder that calls `requests` or `script` would otherwise deadlock.
            responder = responder_;
        }
        wait_while_held();
        std::optional<Reply> reply = responder ? responder(logged) : std::nullopt;
        // Scripts are looked up by the path without its query, whereas the log keeps the target
        // with it: `/a?x=1` uses the script of `/a`.
        const Reply chosen = reply ? std::move(*reply) : next_reply(req.path);
        if (chosen.no_reply) return drop_connection(port_, req.remote_port);
        play(chosen, res);
    };
    server_->server.Get(".*", handler);
    server_->server.Post(".*", handler);
    // One request per connection, so dropping or cutting off a connection affects a single
    // request.
    server_->server.set_keep_alive_max_count(1);
    server_->server.set_tcp_nodelay(true);
    if (port == 0) {
        port_ = server_->server.bind_to_any_port("127.0.0.1");
    } else if (server_->server.bind_to_port("127.0.0.1", port)) {
        port_ = port;
    } else {
        throw std::runtime_error("the fake's port is taken");
    }
    if (port_ <= 0) throw std::runtime_error("no free port for the fake");
    // The port is bound before the thread starts, and the loop after this returns once the server
    // is running, so a caller can connect as soon as `start` is back.
    thread_ = std::thread([this] { server_->server.listen_after_bind(); });
    while (!server_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Does nothing if the server was not started or has already been stopped. `port_` keeps its value,
// which lets a test pass it to `start` again.
void HttpsFake::stop() {
    if (!server_) return;
    server_->server.stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

void HttpsFake::stop_listening() {
    // No join here: the server thread waits for its handlers, so a handler that joined it would
    // wait for itself.
    if (server_) server_->server.stop();
}

void HttpsFake::respond_with(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void HttpsFake::script(const std::string& path, std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    scripts_[path] = std::move(replies);
    // A new script starts from its first reply, however many the old one had served.
    served_[path] = 0;
}

std::vector<LoggedRequest> HttpsFake::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void HttpsFake::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void HttpsFake::release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    // Notified after the lock is dropped, so woken handlers can take the mutex at once.
    released_.notify_all();
}

namespace {

int listen_on_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one; `getsockname` then reads back which it was.
    addr.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        throw std::runtime_error("no loopback socket");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

SilentListener::SilentListener() {
    fd_ = listen_on_loopback(port_);
    ::listen(fd_, 16);
    thread_ = std::thread([this] {
        while (!stopping_) {
            // The destructor's shutdown makes this call fail, which ends the loop.
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) break;
            if (stopping_) {
                ::close(client);
                break;
            }
            // Kept open without reading or writing, so the client waits instead of seeing a close.
            accepted_.push_back(client);
        }
    });
}

SilentListener::~SilentListener() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // Joined before the accepted sockets are closed: the thread appends to that list without a
    // lock.
    if (thread_.joinable()) thread_.join();
    for (int c : accepted_) ::close(c);
}

// Binding without listening is enough to learn a free port number; after the close a connection to
// it is refused.
int closed_port() {
    int port = 0;
    const int fd = listen_on_loopback(port);
    ::close(fd);  // bound once and released: nothing listens there now
    return port;
}

}  // namespace fakes
