#pragma once
// The sync service's side of the loopback fake: GET "/v1/entities/changes", POST
// "/v1/entities/commands" and GET "/v1/entities/snapshot" over one state that outlives a stop
// and a start again on the same port.
//
// The state: a generation (a UUID), the sequence of accepted operations with consecutive
// cursors from 1, every entity with a version from 1 raised by 1 for each accepted change, and
// the receipt of every operation id, answered again for the same id. A reset starts a new
// generation whose positions go on from the head; positions past the head or before the
// generation's start are "INVALID_CURSOR". Every request needs the bearer token (401 otherwise).
// Faults are scripted per request of an endpoint: each edits the reply the state gave.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fakes/https_fake.h"

namespace fakes {

inline constexpr const char* kChangesPath = "/v1/entities/changes";
inline constexpr const char* kCommandsPath = "/v1/entities/commands";
inline constexpr const char* kSnapshotPath = "/v1/entities/snapshot";

// An edit of one reply, made after the state has answered and before the reply is sent.
using Fault = std::function<void(Reply&)>;

Fault no_reply();
Fault status_reply(int status, std::string body = "");
Fault redirect_reply();
// Waits this long before the status line.
Fault stall(std::chrono::milliseconds wait);
// The connection closes once this many body bytes are out.
Fault cut_after(std::size_t bytes);
// The body padded with spaces to exactly this many bytes.
Fault padded_to(std::size_t bytes);
// The body, read as JSON, edited and written again.
Fault edit_body(std::function<void(nlohmann::json&)> edit);
// A changes page or snapshot page naming a new random generation.
Fault other_generation();
// A changes page without its first batch, so that its cursors jump.
Fault cursor_gap();
// Runs `work` once the reply is made (for example to stop listening or to accept operations
// that the reply does not show), then applies `edit` when given.
Fault then(std::function<void()> work, Fault edit = {});

// One change of an operation pushed as another device would; `expected_version` as the wire's.
struct ServiceChange {
    std::string id;
    std::string kind;
    nlohmann::json data;
    bool deleted = false;
    std::optional<std::int64_t> expected_version = std::nullopt;
};

class SyncService {
  public:
    explicit SyncService(std::string token);
    // Stopped before the state its replies read goes away.
    ~SyncService() {
        https_.release();
        https_.stop();
    }
    SyncService(const SyncService&) = delete;
    SyncService& operator=(const SyncService&) = delete;

    // The state stays across a stop and a start again (on the port given).
    void start(int port = 0) { https_.start(port); }
    void stop() { https_.stop(); }
    HttpsFake& https() { return https_; }
    int port() const { return https_.port(); }
    std::string base_url() const { return https_.base_url(); }
    const std::string& ca_pem() const { return https_.ca_pem(); }

    // Accepts one operation as the commands endpoint would (the expected versions checked the
    // same way); the cursor it took, or none when it conflicted.
    std::optional<std::int64_t> push(const std::string& device_id,
                                     const std::vector<ServiceChange>& changes,
                                     const std::string& operation_id = "");
    // A new generation; its positions go on from the head. `keep_state` false forgets every
    // entity and receipt.
    void reset(bool keep_state);
    // A null expectedVersion then conflicts with an existing entity (by default it is
    // unconditional).
    void set_strict_expected_version(bool strict);
    // The most batches of a changes page and entities of a snapshot page, whatever is asked.
    void set_page_sizes(std::size_t changes, std::size_t snapshot);
    // Changes pages of up to this many batches however few are asked for (a service that sends
    // more than the asked-for limit).
    void send_changes_pages_of(std::size_t batches);

    // The faults of the next requests to `path`, in turn; none answers the state as it is.
    void script_faults(const std::string& path, std::vector<std::optional<Fault>> faults);
    // Replies to the next requests to `path` in place of the state's, in turn: each is an empty
    // 200 reply edited by its fault, and the state neither sees the request nor changes (no
    // fault of `script_faults` is used up by it); none lets the state answer.
    void script_stand_ins(const std::string& path, std::vector<std::optional<Fault>> replies);

    std::string generation() const;
    std::int64_t head() const;
    std::optional<nlohmann::json> entity(const std::string& id) const;
    // Every entity of the state as it is now, by id.
    std::map<std::string, nlohmann::json> entities() const;
    // The logged requests to `path` (the path before any query), in arrival order.
    std::vector<LoggedRequest> requests_to(const std::string& path) const;

  private:
    std::optional<Reply> respond(const LoggedRequest& request);
    Reply changes_page(const std::map<std::string, std::string>& query) const;
    Reply command(const std::map<std::string, std::string>& query, const std::string& body);
    Reply snapshot_page(const std::map<std::string, std::string>& query) const;
    // Under the lock: the conflict reply, or the receipt after accepting every change.
    Reply accept(const nlohmann::json& command);
    std::int64_t head_position() const;  // under the lock

    HttpsFake https_;
    const std::string token_;
    mutable std::mutex mutex_;
    std::string generation_;
    std::int64_t generation_start_ = 0;
    nlohmann::json batches_ = nlohmann::json::array();  // of this generation, in cursor order
    std::map<std::string, nlohmann::json> entities_;    // by id
    std::map<std::string, std::string> receipts_;       // by operation id
    bool strict_ = false;
    std::size_t changes_page_size_ = 25;
    std::size_t snapshot_page_size_ = 1000;
    std::optional<std::size_t> sent_changes_page_size_;
    std::map<std::string, std::deque<std::optional<Fault>>> faults_;
    std::map<std::string, std::deque<std::optional<Fault>>> stand_ins_;
};

}  // namespace fakes
