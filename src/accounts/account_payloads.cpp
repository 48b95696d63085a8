/*
 * Describes the sign-in and password-change payloads to the record engine, tying each JSON name to
 * a struct member. Each table and its descriptor are function statics, built on the first call and
 * shared by reference afterwards. The order of a table is the order in which members are written.
 */
#include "accounts/account_payloads.h"

const payload::RecordDesc& Login::record_desc() {
    using R = Login;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::mode>("mode"),
        payload::field<&R::base_url>("baseUrl"),
        payload::field<&R::email>("email"),
        payload::field<&R::password>("password"),
        payload::field<&R::display_name>("displayName"),
        payload::field<&R::ca_pem>("caPem"),
    };
    static const auto desc = payload::closed_record("Login", fields);
    return desc;
}

const payload::RecordDesc& PasswordChange::record_desc() {
    using R = PasswordChange;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::current_password>("currentPassword"),
        payload::field<&R::new_password>("newPassword"),
    };
    static const auto desc = payload::closed_record("PasswordChange", fields);
    return desc;
}

// authenticate_account sets the display name only for "register"; for "login" it stays empty and
// the body holds just deviceId, email and password.
const payload::RecordDesc& LoginRequestBody::record_desc() {
    using R = LoginRequestBody;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::device_id>("deviceId"),
        payload::field<&R::display_name>("displayName", payload::omitted_when_absent),
        payload::field<&R::email>("email"),
        payload::field<&R::password>("password"),
    };
    static const auto desc = payload::closed_record("LoginRequestBody", fields);
    return desc;
}

// change_account_password copies a PasswordChange into this record and sends that, so the two
// tables must keep matching names.
const payload::RecordDesc& PasswordChangeBody::record_desc() {
    using R = PasswordChangeBody;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::current_password>("currentPassword"),
        payload::field<&R::new_password>("newPassword"),
    };
    static const auto desc = payload::closed_record("PasswordChangeBody", fields);
    return desc;
}
