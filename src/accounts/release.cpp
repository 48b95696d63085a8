#include "accounts/release.h"

#include <mutex>

#include "accounts/account_client.h"
#include "accounts/web_address.h"
#include "payload/payload.h"
#include "platform/app_version.h"

namespace {

tl::unexpected<std::string> failure(std::string_view text) {
    return tl::unexpected(std::string(text));
}

// A member that is a text, else empty (a member of the wrong type counts as absent).
std::string text_member(const payload::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

const payload::Json* member(const payload::Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Unicode scalar values of valid UTF-8: every byte that does not continue a sequence.
std::size_t scalar_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

bool hex_digest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

bool success(long status) { return status >= 200 && status < 300; }

AccountResult<payload::Json> read_release(const payload::Json& feed) {
    if (!feed.is_object()) return failure(kReleaseInvalid);
    const std::string version = text_member(feed, "version");
    const std::string minimum = text_member(feed, "minimumVersion");
    const std::string notes = text_member(feed, "notes");
    if (!well_formed_version(version) || !well_formed_version(minimum) ||
        scalar_count(notes) > 4000) {
        return failure(kReleaseInvalid);
    }
    const payload::Json* published = member(feed, "publishedAt");
    return payload::Json{
        {"android", validate_release_manifest(member(feed, "android"))},
        {"minimumVersion", minimum},
        {"notes", notes},
        {"publishedAt", published && published->is_string() ? *published : payload::Json()},
        {"version", version},
        {"windows", validate_release_manifest(member(feed, "windows"))},
    };
}

}  // namespace

bool well_formed_version(std::string_view text) {
    int groups = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c == '.') {
            if (digits == 0) return false;
            ++groups;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 6) return false;
        } else {
            return false;
        }
    }
    return groups == 2 && digits > 0;
}

payload::Json validate_release_manifest(const payload::Json* entry) {
    if (entry == nullptr || !entry->is_object()) return nullptr;
    const payload::Json* url = member(*entry, "url");
    const payload::Json* sha256 = member(*entry, "sha256");
    if (!url || !url->is_string() || !sha256 || !sha256->is_string()) return nullptr;
    auto address = read_web_address(url->get<std::string>());
    if (!address || address->scheme != "https" || address->host.empty() ||
        !address->username.empty() || address->password) {
        return nullptr;
    }
    if (!hex_digest(sha256->get<std::string>())) return nullptr;
    return payload::Json{{"sha256", *sha256}, {"url", serialize_web_address(*address)}};
}

AccountResult<std::string> validate_download_url(std::string_view base_url,
                                                 std::string_view address) {
    auto base = read_web_address(base_url);
    auto target = read_web_address(address);
    if (!base || !target || target->scheme != "https" || target->host.empty() ||
        target->host != base->host || effective_port(*target) != effective_port(*base) ||
        !target->username.empty() || target->password) {
        return failure(kDownloadUrlInvalid);
    }
    return serialize_web_address(*target);
}

AccountResult<void> open_download_page(const std::string& address, const DownloadOpener& opener) {
    if (!opener || !opener(address)) return failure(kDownloadNotOpened);
    return {};
}

AccountResult<payload::Json> check_release(AccountState& state) {
    std::lock_guard guard(state.lock);
    auto session =
        load_account_session(state.app_data_directory, state.active, state.default_base_url);
    if (!session) return tl::unexpected(std::move(session.error()));
    auto client = build_account_http_client(session->ca_pem);
    if (!client) return tl::unexpected(std::move(client.error()));

    HttpsRequest request = account_request("GET", session->base_url + "/app/release");
    request.read_body_of = success;
    const HttpsReply reply = client->send(request);
    const payload::Json current = std::string(application_version());
    if (reply.outcome == HttpsReply::Outcome::no_reply) return failure(kReleaseUnavailable);
    if (reply.status == 404) return payload::Json{{"current", current}, {"release", nullptr}};
    if (!success(reply.status)) return failure(kReleaseUnavailable);
    if (reply.outcome == HttpsReply::Outcome::too_large) return failure(kReleaseInvalid);
    if (reply.outcome != HttpsReply::Outcome::complete) return failure(kReleaseUnavailable);
    auto feed = payload::parse_json_text(reply.body);
    if (!feed) return failure(kReleaseInvalid);
    auto release = read_release(*feed);
    if (!release) return tl::unexpected(std::move(release.error()));
    return payload::Json{{"current", current}, {"release", std::move(*release)}};
}

AccountResult<void> open_release_download(AccountState& state, std::string_view address) {
    std::lock_guard guard(state.lock);
    auto session =
        load_account_session(state.app_data_directory, state.active, state.default_base_url);
    if (!session) return tl::unexpected(std::move(session.error()));
    auto normalised = validate_download_url(session->base_url, address);
    if (!normalised) return tl::unexpected(std::move(normalised.error()));
    return open_download_page(*normalised, state.open_download);
}
