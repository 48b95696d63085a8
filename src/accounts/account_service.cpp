/*
 * Carries out sign-in, sign-out and password change against the account service. Each operation
 * holds the state's lock from its first check to its last file change, the network request
 * included, so others on the same state wait for it. Input is checked first, then the client is
 * built with the pairing's or the typed certificate, the request is sent, and the answer is turned
 * into a fixed text or into saved files. Passwords and tokens are wiped as soon as they have
 * served, with scope guards covering the early returns. The operations change files only and leave
 * `state.active` as it was.
 */
#include "accounts/account_service.h"

#include <mutex>
#include <string>

#include "accounts/account_client.h"
#include "accounts/web_address.h"
#include "platform/wiped_text.h"
#include "lan_sync/sync_payloads.h"
#include "payload/payload.h"
#include "store/text_chars.h"

namespace {

tl::unexpected<std::string> failure(std::string_view text) {
    return tl::unexpected(std::string(text));
}

bool success(long status) { return status >= 200 && status < 300; }

// Wipes the texts it watches when the scope ends, whichever way it ends.
template <std::size_t N>
struct WipeOnExit {
    // The pointers must still be valid when the guard is destroyed, so a guard is declared after
    // the text it watches, which makes it go first.
    std::string* secrets[N];
    ~WipeOnExit() {
        for (std::string* s : secrets) wipe_text(*s);
    }
};
// Takes the array size from the number of arguments: two addresses give WipeOnExit<2>.
template <class... S>
WipeOnExit(S*...) -> WipeOnExit<sizeof...(S)>;

// A record's compact text written into room reserved up front (six bytes an input byte covers
// every escape), so that no reallocation leaves a copy of a secret behind.
template <class T>
WipedText secret_text(const T& record, std::size_t input_bytes) {
    payload::JsonWriter w;
    // The 128 bytes cover names and punctuation: the longest body, with all four sign-in members,
    // needs 57. Two passwords of 10 bytes reserve 248, while the password body can take at most
    // 120 + 39 = 159. A longer member name or a new member has to fit into this margin.
    w.text().reserve(6 * input_bytes + 128);
    payload::Kind<T>::ops.write(w, &record);
    WipedText out;
    // Swapping hands over the buffer itself; a copy would leave the secret in the writer's text.
    out.text.swap(w.text());
    return out;
}

// The limits go by count_chars, not by bytes, so a password in a non-Latin script may take more
// than 128 bytes.
bool password_length_ok(std::string_view password) {
    const std::size_t n = count_chars(password);
    return n >= 6 && n <= 128;
}

// The mode is later appended to the request path, so only these two words may pass. Email and
// certificate are limited in bytes, the display name by count_chars.
bool login_input_ok(const Login& login) {
    return (login.mode == "login" || login.mode == "register") &&
           password_length_ok(login.password) && login.email.size() <= 254 &&
           count_chars(login.display_name) <= 60 && login.ca_pem.size() <= 65536;
}

std::string_view without_trailing_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
}

// A token has to stand in an "Authorization" header: visible ASCII only.
bool visible_ascii(std::string_view text) {
    for (char c : text) {
        // Bytes from 0x80 up fail either way: as a signed char they are negative, as an unsigned
        // one above 0x7E. Spaces and line breaks fall below 0x21.
        if (c < 0x21 || c > 0x7E) return false;
    }
    return true;
}

void wipe_pairing(Pairing& pairing) { wipe_text(pairing.token); }

// The CA of an earlier pairing with the same service, used when the sign-in names none: the
// accounts root's pairing, replaced by the active account's own. Unreadable pairings are skipped.
AccountResult<std::string> reused_ca(const AccountState& state, const std::string& base_url) {
    std::string ca;
    if (auto root = unprotect_pairing(state.app_data_directory / "lan-sync.dpapi")) {
        // `base_url` comes in without trailing slashes, so the stored address has to lose its own
        // before the two can match.
        if (without_trailing_slashes(root->base_url) == base_url) ca = root->ca_pem;
        wipe_pairing(*root);
    }
    if (state.active && state.active->base_url == base_url) {
        auto directory = account_directory(state.app_data_directory, *state.active);
        // An account whose directory cannot be worked out ends the sign-in, unlike a pairing that
        // cannot be read.
        if (!directory) return tl::unexpected(std::move(directory.error()));
        if (auto own = unprotect_pairing(*directory / "lan-sync.dpapi")) {
            // The active account's certificate wins even when it is empty: a root pairing with a
            // certificate and an own pairing without one give an empty result.
            ca = own->ca_pem;
            wipe_pairing(*own);
        }
    }
    return ca;
}

// A refused sign-in is explained by its status alone, since authenticate_account has the body read
// only for a 2xx answer.
std::string_view sign_in_status_message(long status) {
    switch (status) {
        case 400:
            return "账号信息无效，密码需为 6-128 个字符。";
        case 401:
            return "邮箱或密码不正确。";
        case 409:
            return "该邮箱已注册，请登录。";
        case 429:
            return "尝试次数过多，请稍后重试。";
        default:
            return "账号服务暂不可用，请稍后重试。";
    }
}

// The service's own wording is never shown: its "error" code picks a fixed text, and an incomplete
// answer, a body that is no JSON object or an unknown code falls back to the general one.
std::string_view password_error_message(const HttpsReply& reply) {
    if (reply.outcome != HttpsReply::Outcome::complete) return kPasswordNotChanged;
    auto body = payload::parse_json_text(reply.body);
    if (!body || !body->is_object()) return kPasswordNotChanged;
    auto it = body->find("error");
    if (it == body->end() || !it->is_string()) return kPasswordNotChanged;
    const auto& code = it->get_ref<const std::string&>();
    if (code == "RATE_LIMITED") return "尝试次数过多，请稍后重试。";
    if (code == "ACCOUNT_DISABLED") return "账号已停用。";
    if (code == "PASSWORD_UNCHANGED") return kPasswordUnchanged;
    if (code == "INVALID_CREDENTIALS") return "当前密码不正确，或登录已失效。";
    return kPasswordNotChanged;
}

// The session of a complete 2xx sign-in answer, checked against the device identifier.
AccountResult<Session> read_session(HttpsReply& reply, const std::string& device_id) {
    WipedText body;
    // The body contains the token, so it moves into a text that can be wiped and `reply` is left
    // without it.
    body.text.swap(reply.body);
    if (reply.outcome != HttpsReply::Outcome::complete) return failure(kAccountReplyInvalid);
    auto session = payload::decode_text<Session>(body.text);
    if (!session) return failure(kAccountReplyInvalid);
    // The answer must name the device identifier that was sent, byte for byte, and carry a token
    // of exactly 64 bytes.
    if (session->device_id != device_id || session->token.size() != 64 ||
        !visible_ascii(session->token)) {
        // The caller sets its token guard only after a successful return, so a rejected token has
        // to be wiped here.
        wipe_text(session->token);
        return failure(kAccountSessionInvalid);
    }
    return session;
}

// Saves the pairing (creating the account directory), then "active-account.json".
AccountResult<void> save_sign_in(const AccountState& state, const std::string& base_url,
                                 const std::string& device_id, const std::string& ca_pem,
                                 Session& session) {
    const ActiveAccount account{base_url, session.user, session.expires_at};
    auto directory = account_directory(state.app_data_directory, account);
    if (!directory) return failure(kAccountIdInvalid);

    Pairing pairing{base_url, session.user.id, device_id, session.token, ca_pem};
    WipedText plain = pairing_text(pairing);
    // Only this copy of the token is wiped; the one in `session` belongs to the caller's guard.
    wipe_pairing(pairing);
    auto blob = protect_account_secret(std::move(plain));
    if (!blob) return tl::unexpected(std::move(blob.error()));
    // The pairing goes first so that "active-account.json" is not switched to an account whose
    // pairing could not be saved. If the second save fails, the new pairing stays on disk and the
    // earlier active account file is untouched.
    auto saved = save_account_file(*directory / "lan-sync.dpapi", *blob);
    if (!saved) return saved;
    return save_account_file(state.app_data_directory / "active-account.json",
                             payload::write_text(account));
}

}  // namespace

AccountResult<std::string> normalise_account_base_url(std::string_view typed) {
    auto address = read_web_address(trim_unicode_white_space(typed));
    if (!address) return failure(kBaseUrlMissing);
    if (address->scheme != "https" || address->host.empty() || !address->username.empty() ||
        address->password || address->query || address->fragment || address->path != "/") {
        return failure(kBaseUrlInvalid);
    }
    // The address ends without a slash, so appending "/auth/login" gives a single one, and later
    // comparisons with saved addresses work on one form.
    return std::string(without_trailing_slashes(serialize_web_address(*address)));
}

AccountResult<void> authenticate_account(AccountState& state, Login& login) {
    // Set before the lock and the checks, so that input refused at once is wiped too.
    WipeOnExit guard{&login.password};
    std::lock_guard lock(state.lock);
    if (!login_input_ok(login)) return failure(kLoginInputInvalid);
    auto base_url = normalise_account_base_url(login.base_url);
    if (!base_url) return tl::unexpected(std::move(base_url.error()));
    std::string ca_pem = login.ca_pem;
    // A certificate given with the sign-in takes precedence; saved pairings are consulted only
    // when it is empty.
    if (ca_pem.empty()) {
        auto reused = reused_ca(state, *base_url);
        if (!reused) return tl::unexpected(std::move(reused.error()));
        ca_pem = std::move(*reused);
    }
    // A first attempt creates the identifier before anything is sent, and it stays for the next
    // attempt if this one fails.
    auto device_id = load_device_id(state.app_data_directory);
    if (!device_id) return tl::unexpected(std::move(device_id.error()));

    LoginRequestBody fields{*device_id, std::nullopt,
                            std::string(trim_unicode_white_space(login.email)), login.password};
    if (login.mode == "register") {
        fields.display_name = std::string(trim_unicode_white_space(login.display_name));
    }
    // The estimate uses the untrimmed display name, even for "login", where it is not sent. It can
    // only be too large, which is harmless for the reservation.
    WipedText body = secret_text(fields, fields.device_id.size() + login.display_name.size() +
                                             fields.email.size() + fields.password.size());
    wipe_text(fields.password);

    auto client = build_account_http_client(ca_pem);
    if (!client) return tl::unexpected(std::move(client.error()));
    HttpsRequest request = account_request("POST", *base_url + "/auth/" + login.mode);
    request.headers = {{"Content-Type", "application/json"}};
    // The request views `body` rather than owning a copy, so the wipe has to wait until send has
    // returned.
    request.body = std::string_view(body.text);
    request.read_body_of = success;
    HttpsReply reply = client->send(request);
    body.wipe();
    wipe_text(login.password);

    // The status means something only if an answer came, so this case is settled first. A 2xx
    // answer that broke off passes both checks and is refused in read_session.
    if (reply.outcome == HttpsReply::Outcome::no_reply) return failure(kAccountServiceUnreachable);
    if (!success(reply.status)) return failure(sign_in_status_message(reply.status));
    auto session = read_session(reply, *device_id);
    if (!session) return tl::unexpected(std::move(session.error()));
    WipeOnExit token_guard{&session->token};
    return save_sign_in(state, *base_url, *device_id, ca_pem, *session);
}

// Telling the service is a best effort: an unreadable pairing or a client that cannot be built
// skips the request, and the local files are still deleted.
AccountResult<void> logout_account(AccountState& state) {
    std::lock_guard lock(state.lock);
    if (state.active) {
        auto directory = account_directory(state.app_data_directory, *state.active);
        if (!directory) return tl::unexpected(std::move(directory.error()));
        if (auto pairing = unprotect_pairing(*directory / "lan-sync.dpapi")) {
            WipeOnExit token_guard{&pairing->token};
            if (auto client = build_account_http_client(pairing->ca_pem)) {
                HttpsRequest request =
                    account_request("POST", state.active->base_url + "/v1/account/logout");
                request.bearer_token = pairing->token;
                request.read_body_of = [](long) { return false; };
                (void)client->send(request);  // the answer, or its failure, changes nothing
            }
        }
        // The pairing is deleted before the active account file. If that fails, the account stays
        // recorded as active and the sign-out can be repeated.
        auto cleared = delete_pairing_file(*directory);
        if (!cleared) return cleared;
    }
    // Runs without an active account as well, which clears a leftover file.
    return delete_active_account_file(state.app_data_directory);
}

AccountResult<void> change_account_password(AccountState& state, PasswordChange& change) {
    WipeOnExit guard{&change.current_password, &change.new_password};
    std::lock_guard lock(state.lock);
    if (!state.active) return failure(kNotSignedIn);
    if (!password_length_ok(change.current_password) || !password_length_ok(change.new_password)) {
        return failure(kPasswordLengthInvalid);
    }
    // Compared here, so an unchanged password costs no request.
    if (change.current_password == change.new_password) return failure(kPasswordUnchanged);
    auto session =
        load_account_session(state.app_data_directory, state.active, state.default_base_url);
    if (!session) return tl::unexpected(std::move(session.error()));
    auto directory = account_directory(state.app_data_directory, *state.active);
    if (!directory) return tl::unexpected(std::move(directory.error()));
    // `session` carries no token, so the pairing is read again to get it.
    auto pairing = unprotect_pairing(*directory / "lan-sync.dpapi");
    if (!pairing) return tl::unexpected(std::move(pairing.error()));
    WipeOnExit token_guard{&pairing->token};

    PasswordChangeBody fields{change.current_password, change.new_password};
    WipedText body =
        secret_text(fields, fields.current_password.size() + fields.new_password.size());
    wipe_text(fields.current_password);
    wipe_text(fields.new_password);
    auto client = build_account_http_client(session->ca_pem);
    if (!client) return tl::unexpected(std::move(client.error()));
    HttpsRequest request = account_request("POST", session->base_url + "/v1/account/password");
    request.headers = {{"Content-Type", "application/json"}};
    request.bearer_token = pairing->token;
    request.body = std::string_view(body.text);
    // The reverse of the sign-in: a success needs no body, while a failure's body holds the error
    // code that password_error_message reads.
    request.read_body_of = [](long status) { return !success(status); };
    HttpsReply reply = client->send(request);
    body.wipe();
    wipe_text(change.current_password);
    wipe_text(change.new_password);

    if (reply.outcome == HttpsReply::Outcome::no_reply) return failure(kPasswordServiceUnreachable);
    if (success(reply.status)) return {};
    return failure(password_error_message(reply));
}
