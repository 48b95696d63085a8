#include "lan_sync/sync_payloads.h"

#include "payload/payload.h"

const payload::RecordDesc& Pairing::record_desc() {
    using R = Pairing;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::base_url>("baseUrl"),   payload::field<&R::owner_id>("ownerId"),
        payload::field<&R::device_id>("deviceId"), payload::field<&R::token>("token"),
        payload::field<&R::ca_pem>("caPem"),
    };
    static const auto desc = payload::closed_record("Pairing", fields);
    return desc;
}

const payload::RecordDesc& Snapshot::record_desc() {
    using R = Snapshot;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::entities>("entities"),     payload::field<&R::cursor>("cursor"),
        payload::field<&R::generation>("generation"), payload::field<&R::has_more>("hasMore"),
        payload::field<&R::next_id>("nextId"),
    };
    static const auto desc = payload::open_record("Snapshot", fields);
    return desc;
}

namespace {

// The answer's entries in text order (repeats kept), then the answer's own `generation`, then
// the page from the same entries. Faults found after the object ended point at its end.
payload::Fault read_page_entries(payload::TextReader& r, PulledPage& out) {
    using payload::SyntaxCode;
    const int c = r.peek_ws();
    if (c < 0) return r.peek_error(SyntaxCode::eof_value);
    if (c != '{') return r.peek_invalid_type("struct GeneratedFeed");
    if (auto f = r.enter()) return f;
    r.eat();
    std::vector<std::pair<std::string, payload::Json>> members;
    bool first = true;
    std::string key;
    for (;;) {
        bool has = false;
        if (auto f = r.next_key(first, has, key)) return f;
        if (!has) break;
        if (auto f = r.colon()) return f;
        payload::Json value;
        if (auto f = r.parse_value(value)) return f;
        members.emplace_back(key, std::move(value));
    }
    if (auto f = r.end_map()) return f;
    r.leave();
    payload::Entries rest;
    const payload::Json* generation = nullptr;
    for (const auto& [k, v] : members) {
        if (k == "generation") {
            if (generation) return r.fix(payload::duplicate_field("generation"));
            generation = &v;
        } else {
            rest.emplace_back(k, &v);
        }
    }
    if (!generation) return r.fix(payload::missing_field("generation"));
    if (!generation->is_string()) {
        return r.fix(payload::invalid_type(payload::describe_value(*generation), "a string"));
    }
    out.generation = generation->get<std::string>();
    return r.fix(payload::record_from_entries(PulledChanges::record_desc(), rest,
                                              payload::Mode::buffered, &out.page));
}

}  // namespace

tl::expected<PulledPage, std::string> read_pulled_page(std::string_view text) {
    PulledPage out;
    payload::TextReader reader(text);
    payload::Fault f = read_page_entries(reader, out);
    if (!f) f = reader.end();
    if (f) return tl::unexpected(payload::fault_text(*f, text));
    return out;
}

std::string write_entity_list_text(const std::vector<Entity>& entities) {
    return payload::write_text(entities);
}

namespace {

// The member `entities`, else `current`, when it is an array whose every element reads as an
// `Entity`; a present but unusable `entities` gives none without looking at `current`.
std::optional<std::string> conflict_service_copy(const payload::Json& body) {
    auto member = body.find("entities");
    if (member == body.end()) member = body.find("current");
    if (member == body.end() || !member->is_array()) return std::nullopt;
    auto entities = payload::decode_value<std::vector<Entity>>(*member);
    if (!entities) return std::nullopt;
    return write_entity_list_text(*entities);
}

}  // namespace

SyncConflict reduce_conflict_body(const payload::Json& body) {
    SyncConflict out;
    out.code = "CONFLICT";
    if (body.is_object()) {
        auto error = body.find("error");
        if (error != body.end() && error->is_string()) out.code = error->get<std::string>();
        out.service_copy = conflict_service_copy(body);
    }
    out.message = "服务拒绝这一批修改（" + out.code + "），本机内容已保留";
    return out;
}

WipedText pairing_text(const Pairing& pairing) {
    // Each byte of a text escapes to at most six ("\u00xx").
    const std::size_t room =
        6 * (pairing.base_url.size() + pairing.owner_id.size() + pairing.device_id.size() +
             pairing.token.size() + pairing.ca_pem.size()) +
        128;
    payload::JsonWriter w;
    w.text().reserve(room);
    payload::Kind<Pairing>::ops.write(w, &pairing);
    WipedText out;
    out.text.swap(w.text());
    return out;
}
