#pragma once
// Records exchanged with the sync service and kept by the sync client.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <variant>
#include <vector>

#include "payload/record.h"
#include "platform/wiped_text.h"
#include "store/entities/entity_payloads.h"
#include "store/entities/pulled_changes.h"
#include "store/lan/lan_capture.h"

// The pairing kept in "lan-sync.dpapi"; `token` is a secret.
struct Pairing {
    std::string base_url;
    std::string owner_id;
    std::string device_id;
    std::string token;
    std::string ca_pem;
    static const payload::RecordDesc& record_desc();
};

// One page of the service's whole current state.
struct Snapshot {
    std::vector<Entity> entities;
    std::int64_t cursor = 0;
    std::string generation;
    bool has_more = false;
    std::string next_id;
    static const payload::RecordDesc& record_desc();
};

// The change feed's answer: its `generation` and the page of pulled changes, taken from the
// same entries (other keys are skipped). Messages end with the position suffix.
struct PulledPage {
    std::string generation;
    PulledChanges page;
};
tl::expected<PulledPage, std::string> read_pulled_page(std::string_view text);

// A list of entities as a compact JSON array text (the stored service copy of a conflict).
std::string write_entity_list_text(const std::vector<Entity>& entities);

// What a refused operation (409 from the commands endpoint, other than a generation change)
// is kept with: the service's code, the message shown for it, and the service's copy of the
// entities in conflict when the body gave a readable one.
struct SyncConflict {
    std::string code;
    std::string message;
    std::optional<std::string> service_copy;
};
// `body` is the reply body as a free value; an unreadable body is passed as an empty object.
SyncConflict reduce_conflict_body(const payload::Json& body);

// The pairing's direct text (keys `baseUrl`, `ownerId`, `deviceId`, `token`, `caPem`), written
// into room reserved up front so that no copy of the token is left behind by a reallocation.
WipedText pairing_text(const Pairing& pairing);
