/*
 * Keeps the account's files on disk and turns failures into fixed texts, so that no system or
 * parser message reaches the caller. Writing goes through save_account_file, which replaces a file
 * by renaming a finished temporary over it. Reading goes through read_file, which caps what it
 * takes in but leaves the size check to its caller. unprotect_pairing builds on it and checks a
 * pairing step by step, each step relying on the one before; load_account_session then takes only
 * the certificate from the result.
 */
#include "accounts/account_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "accounts/account_state.h"
#include "accounts/web_address.h"
#include "payload/payload.h"
#include "payload/utf8.h"
#include "platform/private_files.h"
#include "platform/protect.h"
#include "platform/uuid.h"

namespace {

tl::unexpected<std::string> failure(std::string_view text) {
    return tl::unexpected(std::string(text));
}

// A write may take only part of the bytes, so the loop drops what was accepted and goes on with
// the rest. A signal before any byte was written is retried; a result of zero counts as failure,
// which keeps the loop from spinning.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool write_file_flushed(const std::filesystem::path& file, std::string_view bytes) {
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link, so the bytes
    // cannot land in a file elsewhere.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The flush comes before the caller's rename; otherwise a crash could leave the new name
    // pointing at content that never reached the disk. The descriptor is closed even when writing
    // failed, and a failing close also fails the save.
    const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

// `missing` is kept apart from `failed` because load_device_id creates a new identifier only for a
// missing file; one that exists but cannot be read must not be replaced.
enum class FileRead { ok, missing, failed };

// Reads a regular file whole, stopping once it holds more than `limit` bytes.
FileRead read_file(const std::filesystem::path& file, std::size_t limit, WipedText& out) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? FileRead::missing : FileRead::failed;
    struct stat info {};
    FileRead result = FileRead::ok;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) result = FileRead::failed;
    char chunk[4096];
    // Going over the limit still answers `ok`, so the caller has to compare sizes. With a limit of
    // 100000 and full reads, a larger file stops at up to 102400 bytes, after the 25th chunk; a
    // file of exactly 100000 goes round once more and meets its end.
    while (result == FileRead::ok && out.text.size() <= limit) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = FileRead::failed;
        if (n <= 0) break;
        out.text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return result;
}

AccountResult<void> delete_file(const std::filesystem::path& file, std::string_view text) {
    // ENOTDIR means that a parent in the path is not a directory, so the file cannot exist there
    // either.
    if (::unlink(file.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return {};
    return failure(text);
}

// The address rules of a pairing's base: https, a bare host, nothing else.
bool trusted_base(const WebAddress& address) {
    return address.scheme == "https" && address.username.empty() && !address.password &&
           !address.query && !address.fragment && address.path == "/";
}

}  // namespace

AccountResult<void> save_account_file(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path parent = target.parent_path();
    // A bare file name has an empty parent and is refused: the steps below need a directory to
    // create, to hold the temporary file and to flush.
    if (parent.empty() || target.filename().empty()) return failure(kAccountSaveFailed);
    if (create_private_directories(parent)) return failure(kAccountSaveFailed);
    // The temporary file shares the target's directory because a rename cannot cross file systems.
    // The fresh identifier keeps two saves from writing to the same temporary name.
    const std::filesystem::path temporary = parent / ("account-" + new_uuid_v4() + ".tmp");
    if (!write_file_flushed(temporary, bytes) || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return failure(kAccountSaveFailed);
    }
    // The new name is in place; flushing the directory makes it survive a crash. A failure
    // here cannot undo the save, so it is not reported as one.
    (void)sync_directory(parent);
    return {};
}

AccountResult<std::string> load_device_id(const std::filesystem::path& app_data_directory) {
    const auto file = app_data_directory / "account-device.txt";
    WipedText text;
    switch (read_file(file, 4096, text)) {
        case FileRead::missing: {
            std::string fresh = new_uuid_v4();
            // The new identifier is returned only once it is saved; otherwise the next call would
            // make up a different one for the same device.
            if (auto saved = save_account_file(file, fresh); !saved) {
                return tl::unexpected(saved.error());
            }
            return fresh;
        }
        case FileRead::failed:
            return failure(kDeviceIdUnreadable);
        case FileRead::ok:
            break;
    }
    if (!payload::is_valid_utf8(text.text)) return failure(kDeviceIdUnreadable);
    auto id = canonical_uuid(text.text);
    if (!id) return failure(kDeviceIdInvalid);
    return *id;
}

AccountResult<std::string> protect_account_secret(WipedText plain) {
    auto protected_bytes = protect_bytes(plain.text);
    // Wiping before the result is checked covers the failure return too.
    plain.wipe();
    if (!protected_bytes) return failure(kSecretNotProtected);
    return std::move(*protected_bytes);
}

AccountResult<Pairing> unprotect_pairing(const std::filesystem::path& file) {
    WipedText blob;
    if (read_file(file, kPairingFileLimit, blob) != FileRead::ok) return failure(kPairingMissing);
    // read_file answers `ok` for an oversized file, so this check is what keeps a cut-off blob
    // from being decrypted.
    if (blob.text.size() > kPairingFileLimit) return failure(kPairingInvalid);
    auto plain = unprotect_bytes(blob.text);
    if (!plain) return failure(kPairingNotDecrypted);
    auto pairing = payload::decode_text<Pairing>(plain->text);
    plain->wipe();
    // The reader's message could quote the token: only the fixed text leaves.
    if (!pairing) return failure(kPairingInvalid);
    auto address = read_web_address(pairing->base_url);
    if (!address) return failure(kPairingAddressInvalid);
    if (!trusted_base(*address) || pairing->token.size() < 20) return failure(kPairingNotTrusted);
    if (!parse_uuid(pairing->device_id)) return failure(kPairingDeviceInvalid);
    return std::move(*pairing);
}

AccountResult<AccountSession> load_account_session(const std::filesystem::path& app_data_directory,
                                                   const std::optional<ActiveAccount>& active,
                                                   std::string_view default_base_url) {
    // The address comes from the active account and the certificate from its pairing. An unusable
    // pairing is an error here, not a reason to fall back to the default address.
    if (!active) return AccountSession{std::string(default_base_url), ""};
    auto directory = account_directory(app_data_directory, *active);
    if (!directory) return tl::unexpected(directory.error());
    auto pairing = unprotect_pairing(*directory / "lan-sync.dpapi");
    if (!pairing) return tl::unexpected(pairing.error());
    return AccountSession{active->base_url, std::move(pairing->ca_pem)};
}

AccountResult<void> delete_pairing_file(const std::filesystem::path& account_directory) {
    return delete_file(account_directory / "lan-sync.dpapi", kPairingNotCleared);
}

AccountResult<void> delete_active_account_file(const std::filesystem::path& app_data_directory) {
    return delete_file(app_data_directory / "active-account.json", kActiveAccountNotCleared);
}
