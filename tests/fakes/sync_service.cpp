#include "fakes/sync_service.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <utility>

#include "platform/uuid.h"

namespace fakes {

namespace {

using nlohmann::json;

Reply json_reply(int status, const json& body) {
    Reply reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

Reply error_reply(int status, const std::string& code) {
    return json_reply(status, json{{"error", code}});
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ" of the system clock.
std::string now_text() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    // strftime returns the length without the terminator, so the milliseconds land right behind
    // the seconds: 19 characters, then 5 more, well inside the buffer.
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(millis));
    return text;
}

// Gives -1 for anything but a hex digit; form_decode tests for that before it uses the value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%41" becomes "A" (4 * 16 + 1 = 65) and "+" a space. An escape that is cut short or has a wrong
// digit, such as "%4" or "%zz", stays in the text as it is.
std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

// Splits at '&' and '=' before decoding, so an escaped separator stays part of its value:
// "x=a%26b" gives x the value "a&b". A name without '=' gets an empty value, and of a repeated
// name the first value stays, because emplace does not overwrite.
std::map<std::string, std::string> query_of(const std::string& target) {
    std::map<std::string, std::string> query;
    const auto mark = target.find('?');
    if (mark == std::string::npos) return query;
    std::string_view rest = std::string_view(target).substr(mark + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        query.emplace(form_decode(pair.substr(0, eq)),
                      eq == std::string_view::npos ? "" : form_decode(pair.substr(eq + 1)));
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return query;
}

// The decimal value of a query member; none when it is missing or not a whole number.
std::optional<std::int64_t> number_of(const std::map<std::string, std::string>& query,
                                      const std::string& key) {
    auto found = query.find(key);
    if (found == query.end()) return std::nullopt;
    std::int64_t value = 0;
    const auto& text = found->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character that does not fit, so the end has
    // to be compared too: "12x" is refused here. A value too large for 64 bits is refused by the
    // error code. "-3" passes, which leaves the range check to the callers.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// The page size asked for, at most `cap`; none for a limit that is not a positive number.
std::optional<std::size_t> page_size(const std::map<std::string, std::string>& query,
                                     std::size_t fallback, std::size_t cap) {
    // A missing limit is fine and takes the fallback; a limit that is present but malformed is
    // not, and the callers turn that none into a 400.
    if (!query.contains("limit")) return std::min(fallback, cap);
    auto limit = number_of(query, "limit");
    if (!limit || *limit <= 0) return std::nullopt;
    // Converted only after the sign check, since a negative number would become a huge unsigned
    // one. With a cap of 2, a limit of 1000 gives 2.
    return std::min(static_cast<std::size_t>(*limit), cap);
}

// Each member is looked up with contains() before it is read, because operator[] on a const json
// must not be given an absent key. "data" may be any JSON value, null included.
bool is_change(const json& change) {
    auto text = [&](const char* key) { return change.contains(key) && change[key].is_string(); };
    return change.is_object() && text("id") && text("kind") && text("createdAt") &&
           change.contains("data") && change.contains("deleted") &&
           change["deleted"].is_boolean() &&
           (!change.contains("expectedVersion") || change["expectedVersion"].is_null() ||
            change["expectedVersion"].is_number_integer());
}

// An empty list of changes passes; accept() then still records a batch and takes a cursor for it.
bool is_command(const json& command) {
    if (!command.is_object() || !command.contains("operationId") ||
        !command["operationId"].is_string() || !command.contains("deviceId") ||
        !command["deviceId"].is_string() || !command.contains("changes") ||
        !command["changes"].is_array()) {
        return false;
    }
    for (const auto& change : command["changes"]) {
        if (!is_change(change)) return false;
    }
    return true;
}

}  // namespace

Fault no_reply() {
    return [](Reply& reply) { reply.no_reply = true; };
}

// Starts from a fresh Reply, so neither the body nor the headers of the state's answer go out.
// What the state did stays done: a command answered with a scripted 500 has still been accepted,
// and sending it again gets the stored receipt.
Fault status_reply(int status, std::string body) {
    return [status, body = std::move(body)](Reply& reply) {
        reply = Reply{};
        reply.status = status;
        reply.body = body;
    };
}

Fault redirect_reply() {
    return [](Reply& reply) {
        reply = Reply{};
        reply.status = 302;
        reply.headers = {{"Location", "/elsewhere"}};
    };
}

Fault stall(std::chrono::milliseconds wait) {
    return [wait](Reply& reply) { reply.delay = wait; };
}

Fault cut_after(std::size_t bytes) {
    return [bytes](Reply& reply) { reply.close_after = bytes; };
}

// Trailing spaces are legal after a JSON value, so a padded body still parses. A body that is
// already longer is left alone.
Fault padded_to(std::size_t bytes) {
    return [bytes](Reply& reply) {
        if (reply.body.size() < bytes) reply.body.append(bytes - reply.body.size(), ' ');
    };
}

// Needs a JSON body: json::parse throws on anything else, an empty body included.
Fault edit_body(std::function<void(json&)> edit) {
    return [edit = std::move(edit)](Reply& reply) {
        json body = json::parse(reply.body);
        edit(body);
        reply.body = body.dump();
    };
}

// Changes only the reply; the service keeps its own generation, so the next unedited page names
// the real one again.
Fault other_generation() {
    return edit_body([](json& body) { body["generation"] = new_uuid_v4(); });
}

// The page's own "cursor" and "hasMore" stay: batches 1, 2, 3 with cursor 3 go out as 2, 3 with
// cursor 3.
Fault cursor_gap() {
    return edit_body([](json& body) {
        if (!body["changes"].empty()) body["changes"].erase(body["changes"].begin());
    });
}

Fault then(std::function<void()> work, Fault edit) {
    return [work = std::move(work), edit = std::move(edit)](Reply& reply) {
        work();
        if (edit) edit(reply);
    };
}

// The handler holds a pointer to this object, so the object must stay in place for as long as the
// fake can call it.
SyncService::SyncService(std::string token) : token_(std::move(token)), generation_(new_uuid_v4()) {
    https_.respond_with([this](const LoggedRequest& request) { return respond(request); });
}

std::optional<Reply> SyncService::respond(const LoggedRequest& request) {
    const std::string path = path_of(request.target);
    if (path != kChangesPath && path != kCommandsPath && path != kSnapshotPath) {
        return std::nullopt;
    }
    Reply reply;
    std::optional<Fault> fault;
    std::optional<Fault> stand_in;
    {
        std::lock_guard lock(mutex_);
        auto& stand_ins = stand_ins_[path];
        if (!stand_ins.empty()) {
            // A none entry is used up as well: it takes its turn and leaves this request to the
            // state.
            stand_in = std::move(stand_ins.front());
            stand_ins.pop_front();
        }
    }
    // Outside the lock, like the faults below.
    if (stand_in && *stand_in) {
        (*stand_in)(reply);
        return reply;
    }
    {
        std::lock_guard lock(mutex_);
        // Taken under the same lock as the answer, so concurrent requests use up the faults in the
        // order in which the state answers them. A request that ends in 401 or 405 uses one up
        // too.
        auto& queue = faults_[path];
        if (!queue.empty()) {
            fault = std::move(queue.front());
            queue.pop_front();
        }
        const auto query = query_of(request.target);
        // Checked before the method, so a wrong token gets 401 even where the method would be
        // refused.
        if (request.header("Authorization") != "Bearer " + token_) {
            reply = error_reply(401, "UNAUTHORIZED");
        } else if (path == kChangesPath && request.method == "GET") {
            reply = changes_page(query);
        } else if (path == kSnapshotPath && request.method == "GET") {
            reply = snapshot_page(query);
        } else if (path == kCommandsPath && request.method == "POST") {
            reply = command(query, request.body);
        } else {
            reply = error_reply(405, "METHOD_NOT_ALLOWED");
        }
    }
    // Outside the lock: a fault may act on the service itself.
    if (fault && *fault) (*fault)(reply);
    return reply;
}

Reply SyncService::changes_page(const std::map<std::string, std::string>& query) const {
    const auto after = number_of(query, "after");
    // The forced page size goes past both the asked limit and the configured cap, but only when
    // the request has a numeric limit. Otherwise the usual rule of page_size() holds.
    const auto size = sent_changes_page_size_ && number_of(query, "limit")
                          ? sent_changes_page_size_
                          : page_size(query, 25, changes_page_size_);
    if (!after || !size) return error_reply(400, "BAD_REQUEST");
    const std::int64_t head = head_position();
    // Both ends are valid: the generation's start means nothing of it has been read yet, the head
    // means everything has.
    if (*after < generation_start_ || *after > head) return error_reply(400, "INVALID_CURSOR");
    json changes = json::array();
    // The batch at index i has cursor generation_start_ + i + 1, so this index is the first batch
    // behind `after`. With a start of 3 and batches 4 and 5, `after` 4 gives index 1, the batch
    // with cursor 5.
    std::size_t index = static_cast<std::size_t>(*after - generation_start_);
    while (index < batches_.size() && changes.size() < *size) changes.push_back(batches_[index++]);
    // An empty page repeats the position asked for, so a client that stores the cursor stays where
    // it is.
    const std::int64_t cursor =
        changes.empty() ? *after : changes.back()["cursor"].get<std::int64_t>();
    return json_reply(200, json{{"generation", generation_},
                                {"changes", changes},
                                {"cursor", cursor},
                                {"hasMore", index < batches_.size()}});
}

Reply SyncService::command(const std::map<std::string, std::string>& query,
                           const std::string& body) {
    auto generation = query.find("generation");
    // Compared before the body is read: a stale or missing generation gives 409 even for a
    // malformed command, and no receipt is stored for it.
    if (generation == query.end() || generation->second != generation_) {
        return error_reply(409, "GENERATION_CHANGED");
    }
    // With exceptions off, bad JSON gives a discarded value, which is_command() refuses because it
    // is not an object.
    const json command = json::parse(body, nullptr, false);
    if (!is_command(command)) return error_reply(400, "BAD_REQUEST");
    return accept(command);
}

// Works in two passes, first checking every change and then writing them, so that a conflict in
// one change leaves all entities untouched. The caller must hold the lock and pass a command of
// the shape is_command() checks, as the members are read without further tests.
Reply SyncService::accept(const json& command) {
    const std::string operation_id = command["operationId"];
    // Comes before the version checks: a repeated operation would otherwise conflict with the
    // versions it raised itself. The changes of the repeat are not compared with the first ones.
    if (auto receipt = receipts_.find(operation_id); receipt != receipts_.end()) {
        Reply reply;
        reply.body = receipt->second;
        return reply;
    }
    json conflicting = json::array();
    bool conflict = false;
    for (const auto& change : command["changes"]) {
        auto current = entities_.find(change["id"].get<std::string>());
        // An unknown id counts as version 0, so an expectedVersion of 0 means "must not exist
        // yet", while 1 is refused.
        const std::int64_t version =
            current == entities_.end() ? 0 : current->second["version"].get<std::int64_t>();
        const bool unconditional =
            !change.contains("expectedVersion") || change["expectedVersion"].is_null();
        const bool refused = unconditional
                                 ? strict_ && current != entities_.end()
                                 : change["expectedVersion"].get<std::int64_t>() != version;
        if (!refused) continue;
        conflict = true;
        // An entity that does not exist has no copy to send, so a conflict can come with an empty
        // "entities" list.
        if (current != entities_.end()) conflicting.push_back(current->second);
    }
    if (conflict) return json_reply(409, json{{"error", "CONFLICT"}, {"entities", conflicting}});

    const std::string updated_at = now_text();
    json accepted = json::array();
    for (const auto& change : command["changes"]) {
        const std::string id = change["id"];
        auto current = entities_.find(id);
        const bool known = current != entities_.end();
        // Deleting is a change like any other: the entity stays in the map with "deleted" set and
        // its version raised. An id that occurs twice in one command is raised twice. "createdAt"
        // stays that of the first accepted change.
        json entity{{"id", id},
                    {"kind", change["kind"]},
                    {"version", known ? current->second["version"].get<std::int64_t>() + 1 : 1},
                    {"data", change["data"]},
                    {"deleted", change["deleted"]},
                    {"createdAt", known ? current->second["createdAt"] : change["createdAt"]},
                    {"updatedAt", updated_at}};
        entities_[id] = entity;
        accepted.push_back(std::move(entity));
    }
    // Computed before the batch is appended; afterwards head_position() equals this cursor.
    const std::int64_t cursor = head_position() + 1;
    batches_.push_back(json{{"entities", accepted},
                            {"cursor", cursor},
                            {"operationId", operation_id},
                            {"deviceId", command["deviceId"]}});
    // Kept as text, so a repeat gets the same bytes. The generation in it is that of the
    // acceptance, even when reset(true) has started another since.
    const std::string receipt = json{{"entities", accepted}, {"generation", generation_}}.dump();
    receipts_[operation_id] = receipt;
    Reply reply;
    reply.body = receipt;
    return reply;
}

Reply SyncService::snapshot_page(const std::map<std::string, std::string>& query) const {
    const auto size = page_size(query, 1000, snapshot_page_size_);
    if (!size) return error_reply(400, "BAD_REQUEST");
    const std::int64_t head = head_position();
    // The first page names neither; a following page must name both. The head alone is not enough,
    // since a reset changes the generation but not the head.
    if (query.contains("at") || query.contains("generation")) {
        const auto at = number_of(query, "at");
        auto generation = query.find("generation");
        // A page of a snapshot the state has moved on from.
        if (!at || *at != head || generation == query.end() || generation->second != generation_) {
            return error_reply(409, "SNAPSHOT_CHANGED");
        }
    }
    auto after_id = query.find("afterId");
    // Strictly behind the given id, which need not exist itself.
    auto next =
        after_id == query.end() ? entities_.begin() : entities_.upper_bound(after_id->second);
    json entities = json::array();
    std::string next_id;
    for (; next != entities_.end() && entities.size() < *size; ++next) {
        entities.push_back(next->second);
        // The id of the last entity sent, to be passed back as "afterId"; it is set on the last
        // page too and empty only for an empty page.
        next_id = next->first;
    }
    return json_reply(200, json{{"entities", entities},
                                {"cursor", head},
                                {"generation", generation_},
                                {"hasMore", next != entities_.end()},
                                {"nextId", next_id}});
}

// Goes straight to accept(), with no token or generation check. Without an expected version the
// change is unconditional, unless the strict reading is on.
std::optional<std::int64_t> SyncService::push(const std::string& device_id,
                                              const std::vector<ServiceChange>& changes,
                                              const std::string& operation_id) {
    json list = json::array();
    for (const auto& change : changes) {
        list.push_back(json{
            {"id", change.id},
            {"kind", change.kind},
            {"expectedVersion", change.expected_version ? json(*change.expected_version) : json()},
            {"data", change.data},
            {"deleted", change.deleted},
            {"createdAt", "2026-01-01T00:00:00Z"}});
    }
    const json command{{"operationId", operation_id.empty() ? new_uuid_v4() : operation_id},
                       {"deviceId", device_id},
                       {"changes", list}};
    std::lock_guard lock(mutex_);
    if (accept(command).status != 200) return std::nullopt;
    // For an operation id that was accepted before, this is the present head and not the cursor
    // the operation took then.
    return head_position();
}

void SyncService::reset(bool keep_state) {
    std::lock_guard lock(mutex_);
    // Has to run before the batches are dropped, as their number moves the start to the old head:
    // start 0 with 3 batches becomes start 3, and the next operation takes cursor 4.
    generation_start_ += static_cast<std::int64_t>(batches_.size());
    batches_ = json::array();
    generation_ = new_uuid_v4();
    if (!keep_state) {
        entities_.clear();
        receipts_.clear();
    }
}

void SyncService::set_strict_expected_version(bool strict) {
    std::lock_guard lock(mutex_);
    strict_ = strict;
}

void SyncService::set_page_sizes(std::size_t changes, std::size_t snapshot) {
    std::lock_guard lock(mutex_);
    changes_page_size_ = changes;
    snapshot_page_size_ = snapshot;
}

void SyncService::send_changes_pages_of(std::size_t batches) {
    std::lock_guard lock(mutex_);
    sent_changes_page_size_ = batches;
}

void SyncService::script_faults(const std::string& path, std::vector<std::optional<Fault>> faults) {
    std::lock_guard lock(mutex_);
    // Replaces the queue, unused entries included, and does not append to it.
    faults_[path] = std::deque<std::optional<Fault>>(faults.begin(), faults.end());
}

void SyncService::script_stand_ins(const std::string& path,
                                   std::vector<std::optional<Fault>> replies) {
    std::lock_guard lock(mutex_);
    stand_ins_[path] = std::deque<std::optional<Fault>>(replies.begin(), replies.end());
}

std::string SyncService::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

std::int64_t SyncService::head() const {
    std::lock_guard lock(mutex_);
    return head_position();
}

// Does not lock: std::mutex is not recursive, so code that holds the lock must call this and not
// head().
std::int64_t SyncService::head_position() const {
    return generation_start_ + static_cast<std::int64_t>(batches_.size());
}

std::optional<json> SyncService::entity(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = entities_.find(id);
    if (found == entities_.end()) return std::nullopt;
    return found->second;
}

std::map<std::string, json> SyncService::entities() const {
    std::lock_guard lock(mutex_);
    return entities_;
}

std::vector<LoggedRequest> SyncService::requests_to(const std::string& path) const {
    std::vector<LoggedRequest> out;
    for (auto& request : https_.requests()) {
        if (path_of(request.target) == path) out.push_back(request);
    }
    return out;
}

}  // namespace fakes
