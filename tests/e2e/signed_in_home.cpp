/*
 * Writes to disk what a signed-in program expects to find, so a test can start it without going
 * through the sign-in. The active account goes into the data directory, and the protected pairing
 * into the account's own directory, which is derived from the same account value. Failures are
 * recorded as test expectations and do not stop the caller.
 */
#include "e2e/signed_in_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "accounts/account_files.h"
#include "accounts/account_records.h"
#include "accounts/account_state.h"
#include "lan_sync/sync_payloads.h"
#include "payload/payload.h"

namespace e2e {

namespace {

ActiveAccount account_at(const std::string& base_url, const std::string& user_id) {
    return ActiveAccount{base_url, User{user_id, "a@b.c", "阿"}, "2030-01-01T00:00:00Z"};
}

// The key file of the data protection lives in the configuration directory of the home the
// program runs in, so the pairing is protected there too.
AccountResult<std::string> protect_in_home(const TempHome& home, const Pairing& pairing) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because the setenv below may invalidate the pointer getenv returned.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    // The result is held until the variable is restored, so the test process gets its own
    // environment back whether or not the protection succeeded. A variable that was absent is
    // removed again, not left empty.
    auto blob = protect_account_secret(pairing_text(pairing));
    if (saved) {
        ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    return blob;
}

}  // namespace

std::filesystem::path account_directory_at(const TempHome& home, const std::string& base_url,
                                           const std::string& user_id) {
    auto directory = account_directory(home.app_data_directory(), account_at(base_url, user_id));
    // On failure the test is marked failed and the caller gets an empty path.
    EXPECT_TRUE(directory) << directory.error();
    return directory ? *directory : std::filesystem::path();
}

std::filesystem::path sign_in_at_service(TempHome& home, const std::string& base_url,
                                         const std::string& ca_pem, const ServiceAccount& account) {
    const auto data = home.app_data_directory();
    EXPECT_TRUE(save_account_file(data / "active-account.json",
                                  payload::write_text(account_at(base_url, account.user_id))));
    auto blob = protect_in_home(
        home, Pairing{base_url, account.user_id, account.device_id, account.token, ca_pem});
    EXPECT_TRUE(blob) << blob.error();
    const auto directory = account_directory_at(home, base_url, account.user_id);
    // The blob may be read only when protection succeeded; otherwise no pairing file is written.
    if (blob) {
        EXPECT_TRUE(save_account_file(directory / "lan-sync.dpapi", *blob));
    }
    return directory;
}

}  // namespace e2e
