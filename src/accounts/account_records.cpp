/*
 * Ties the account structs to their JSON names, for reading service answers and for writing the
 * active account. Renaming a string here changes what is accepted from the service and from files
 * already saved.
 */
#include "accounts/account_records.h"

const payload::RecordDesc& User::record_desc() {
    using R = User;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::email>("email"),
        payload::field<&R::display_name>("displayName"),
    };
    static const auto desc = payload::open_record("User", fields);
    return desc;
}

const payload::RecordDesc& Session::record_desc() {
    using R = Session;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::user>("user"),
        payload::field<&R::device_id>("deviceId"),
        payload::field<&R::token>("token"),
        payload::field<&R::expires_at>("expiresAt"),
    };
    static const auto desc = payload::open_record("Session", fields);
    return desc;
}

// Holds neither token nor device identifier; save_sign_in puts those into the protected pairing
// file instead.
const payload::RecordDesc& ActiveAccount::record_desc() {
    using R = ActiveAccount;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::base_url>("baseUrl"),
        payload::field<&R::user>("user"),
        payload::field<&R::expires_at>("expiresAt"),
    };
    static const auto desc = payload::open_record("ActiveAccount", fields);
    return desc;
}

// Goes through the same table as reading, so a member added there shows up here as well.
payload::Json serialize_user(const User& user) {
    return payload::record_to_value(User::record_desc(), &user);
}
