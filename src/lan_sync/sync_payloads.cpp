#include "lan_sync/sync_payloads.h"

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

const payload::RecordDesc& LanCapture::record_desc() {
    using R = LanCapture;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::version>("version"),
        payload::field<&R::raw_text>("rawText"),
        payload::field<&R::deleted>("deleted"),
        payload::field<&R::updated_at>("updatedAt"),
    };
    static const auto desc = payload::closed_record("LanCapture", fields);
    return desc;
}

const payload::RecordDesc& Change::record_desc() {
    using R = Change;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::kind>("kind"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::data>("data"),
        payload::field<&R::deleted>("deleted"),
        payload::field<&R::created_at>("createdAt"),
        payload::field<&R::base_data>("baseData", payload::defaulted_omitted),
    };
    static const auto desc = [] {
        auto d = payload::open_record("Change", fields);
        d.array_form = false;
        return d;
    }();
    return desc;
}

const payload::RecordDesc& SyncCommand::record_desc() {
    using R = SyncCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::device_id>("deviceId"),
        payload::field<&R::changes>("changes"),
    };
    static const auto desc = payload::closed_record("Command", fields);
    return desc;
}

const payload::RecordDesc& Batch::record_desc() {
    using R = Batch;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::entities>("entities"),
        payload::field<&R::cursor>("cursor"),
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::device_id>("deviceId"),
    };
    static const auto desc = payload::open_record("Batch", fields);
    return desc;
}

const payload::RecordDesc& PulledChanges::record_desc() {
    using R = PulledChanges;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::changes>("changes"),
        payload::field<&R::cursor>("cursor"),
        payload::field<&R::has_more>("hasMore"),
    };
    static const auto desc = payload::open_record("PulledChanges", fields);
    return desc;
}
