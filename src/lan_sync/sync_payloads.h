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
#include "store/entities/entity_payloads.h"

// The pairing kept in "lan-sync.dpapi"; `token` is a secret.
struct Pairing {
    std::string base_url;
    std::string owner_id;
    std::string device_id;
    std::string token;
    std::string ca_pem;
    static const payload::RecordDesc& record_desc();
};

// One capture of the older capture-text sync.
struct LanCapture {
    std::string id;
    std::int64_t version = 0;
    std::string raw_text;
    bool deleted = false;
    std::string updated_at;
    static const payload::RecordDesc& record_desc();
};

// One proposed change; `baseData` is left out when absent. Object form only.
struct Change {
    std::string id;
    std::string kind;
    std::optional<std::int64_t> expected_version;
    payload::Json data;
    bool deleted = false;
    std::string created_at;
    std::optional<payload::Json> base_data;
    static const payload::RecordDesc& record_desc();
};

// One push of changes (type name "Command").
struct SyncCommand {
    std::string operation_id;
    std::string device_id;
    std::vector<Change> changes;
    static const payload::RecordDesc& record_desc();
};

// One pushed operation as the service replays it.
struct Batch {
    std::vector<Entity> entities;
    std::int64_t cursor = 0;
    std::string operation_id;
    std::string device_id;
    static const payload::RecordDesc& record_desc();
};

// The page of pulled changes.
struct PulledChanges {
    std::vector<Batch> changes;
    std::int64_t cursor = 0;
    bool has_more = false;
    static const payload::RecordDesc& record_desc();
};

// The change feed's answer: its `generation` and the page of pulled changes, taken from the
// same entries (other keys are skipped). Messages end with the position suffix.
struct PulledPage {
    std::string generation;
    PulledChanges page;
};
tl::expected<PulledPage, std::string> read_pulled_page(std::string_view text);

// A text holding a secret: its bytes are overwritten with zeros when it goes away.
struct WipedText {
    std::string text;
    WipedText() = default;
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    WipedText(WipedText&& other) noexcept;
    WipedText& operator=(WipedText&&) = delete;
    ~WipedText();
};

// The pairing's direct text (keys `baseUrl`, `ownerId`, `deviceId`, `token`, `caPem`), written
// into room reserved up front so that no copy of the token is left behind by a reallocation.
WipedText pairing_text(const Pairing& pairing);
