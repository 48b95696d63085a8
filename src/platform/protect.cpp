/*
 * Encrypts and decrypts byte strings with AES-256-GCM under one per-user key kept in a file in the
 * configuration directory. protect_bytes creates that key on first use and then reads it back,
 * while unprotect_bytes only ever reads it. The key is loaded anew on each call and held in a Key,
 * which clears it on return. A blob carries its own head, nonce and tag, so the key file is all
 * that is needed to open it.
 */
#include "platform/protect.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "platform/paths.h"
#include "platform/private_files.h"
#include "platform/uuid.h"

namespace {

constexpr std::string_view kKeyFileName = "data-protection.key";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// "TVDP" and the version byte: the blob's head, authenticated as additional data.
constexpr std::array<unsigned char, 5> kHead = {'T', 'V', 'D', 'P', 1};
// A blob is laid out as head 5, nonce 12, ciphertext, tag 16. GCM adds no padding, so the overhead
// is 33 bytes and 10 plain bytes make a blob of 43.
constexpr std::size_t kOverhead = kHead.size() + kNonceSize + kTagSize;

// The key bytes, overwritten with zeros when they go away.
struct Key {
    std::array<unsigned char, kKeySize> bytes{};
    Key() = default;
    // Copying is disabled so that no second copy of the bytes is made by accident.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Only missing lets protect_bytes create a key. An unusable file is left in place, because
// replacing it would make blobs sealed under the old key unreadable.
enum class KeyRead { ok, missing, unusable };

// Reads the key file: a regular file of this user, closed to group and others, of 32 bytes;
// a symbolic link in its place is refused.
KeyRead read_key(const std::filesystem::path& file, Key& key) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? KeyRead::missing : KeyRead::unusable;
    struct stat info {};
    // The checks use the open descriptor, so they describe the very file that is read below. They
    // run left to right: info is looked at only if fstat filled it.
    bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                  (info.st_mode & 077) == 0 && info.st_size == static_cast<off_t>(kKeySize);
    std::size_t got = 0;
    // A read may return fewer bytes than asked, so it repeats until 32 are in; an early end of
    // file makes the key unusable.
    while (usable && got < kKeySize) {
        const ssize_t n = ::read(fd, key.bytes.data() + got, kKeySize - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            usable = false;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return usable ? KeyRead::ok : KeyRead::unusable;
}

bool write_all(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write that makes no progress counts as failure, so the loop cannot spin.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes a fresh key beside the key file and links it into place without replacing a key that
// another process put there first; either way the key file then holds the one key.
bool create_key(const std::filesystem::path& directory) {
    auto opened = open_private_directory(directory);
    if (!opened) return false;
    // Every later step works relative to this descriptor, so the temporary file and the link land
    // in the directory that was checked.
    const int dir = *opened;
    Key fresh;
    bool ok = RAND_bytes(fresh.bytes.data(), static_cast<int>(kKeySize)) == 1;
    // The unique name keeps two processes creating a key at once from sharing a temporary file.
    const std::string temporary = std::string(kKeyFileName) + "." + new_uuid_v4() + ".tmp";
    if (ok) {
        const int fd = ::openat(dir, temporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            ok = false;
        } else {
            // The bytes are flushed before the link, so the final name does not appear ahead of a
            // complete key.
            ok = write_all(fd, fresh.bytes.data(), kKeySize) && ::fsync(fd) == 0;
            // close stands first so that the descriptor is released even when writing failed.
            ok = ::close(fd) == 0 && ok;
            if (ok) {
                const std::string name(kKeyFileName);
                // linkat fails with EEXIST where a rename would replace the existing key. The
                // process that comes second drops its own key.
                ok = ::linkat(dir, temporary.c_str(), dir, name.c_str(), 0) == 0 || errno == EEXIST;
            }
            ::unlinkat(dir, temporary.c_str(), 0);
            // Flushing the directory makes the new name durable before any data is encrypted under
            // the key.
            if (ok) ok = ::fsync(dir) == 0;
        }
    }
    ::close(dir);
    return ok;
}

struct CipherContext {
    // The allocation may yield null, so users test ctx first; freeing null does nothing.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* bytes_of(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

tl::expected<std::filesystem::path, ProtectFailure> protection_key_file() {
    auto directory = config_directory();
    if (!directory) return tl::unexpected(ProtectFailure::no_key_location);
    return *directory / kKeyFileName;
}

tl::expected<std::string, ProtectFailure> protect_bytes(std::string_view plain) {
    auto file = protection_key_file();
    if (!file) return tl::unexpected(file.error());
    Key key;
    KeyRead read = read_key(*file, key);
    if (read == KeyRead::missing) {
        if (!create_key(file->parent_path())) return tl::unexpected(ProtectFailure::key_not_saved);
        // The file is read again because the key in it may be one that another process linked
        // first.
        read = read_key(*file, key);
    }
    if (read != KeyRead::ok) return tl::unexpected(ProtectFailure::key_unusable);

    std::string out(kOverhead + plain.size(), '\0');
    auto* head = reinterpret_cast<unsigned char*>(out.data());
    std::copy(kHead.begin(), kHead.end(), head);
    unsigned char* nonce = head + kHead.size();
    unsigned char* body = nonce + kNonceSize;
    // A fresh nonce for each call is essential: GCM loses its protection if a nonce repeats under
    // the same key. It also makes equal plain texts give different blobs.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) {
        return tl::unexpected(ProtectFailure::crypto);
    }
    CipherContext c;
    // The call for the head sets n too, but the next one overwrites it with the ciphertext length,
    // where the final step continues. GCM leaves nothing for that step to write, so the tag
    // follows directly.
    int n = 0;
    int tail = 0;
    const bool ok =
        c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) &&
        EVP_EncryptUpdate(c.ctx, nullptr, &n, kHead.data(), static_cast<int>(kHead.size())) &&
        EVP_EncryptUpdate(c.ctx, body, &n, bytes_of(plain), static_cast<int>(plain.size())) &&
        EVP_EncryptFinal_ex(c.ctx, body + n, &tail) &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            body + plain.size());
    if (!ok) return tl::unexpected(ProtectFailure::crypto);
    return out;
}

tl::expected<WipedText, ProtectFailure> unprotect_bytes(std::string_view blob) {
    // The size test comes first: it keeps the head comparison within the blob and the subtraction
    // for body_size from wrapping. A blob of exactly 33 bytes holds an empty plain text.
    if (blob.size() < kOverhead || !std::equal(kHead.begin(), kHead.end(), bytes_of(blob))) {
        return tl::unexpected(ProtectFailure::crypto);
    }
    auto file = protection_key_file();
    if (!file) return tl::unexpected(file.error());
    Key key;
    // A missing key is a failure here and none is created, since a new key could not open an
    // existing blob.
    if (read_key(*file, key) != KeyRead::ok) return tl::unexpected(ProtectFailure::key_unusable);

    const unsigned char* nonce = bytes_of(blob) + kHead.size();
    const unsigned char* body = nonce + kNonceSize;
    const std::size_t body_size = blob.size() - kOverhead;
    std::array<unsigned char, kTagSize> tag{};
    std::copy(body + body_size, body + body_size + kTagSize, tag.begin());

    WipedText plain;
    plain.text.assign(body_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.text.data());
    CipherContext c;
    int n = 0;
    int tail = 0;
    const bool ok =
        c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) &&
        EVP_DecryptUpdate(c.ctx, nullptr, &n, kHead.data(), static_cast<int>(kHead.size())) &&
        EVP_DecryptUpdate(c.ctx, out, &n, body, static_cast<int>(body_size)) &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) &&
        // The tag is checked here; until it passes, the bytes are not handed out.
        EVP_DecryptFinal_ex(c.ctx, out + n, &tail) > 0;
    // The buffer may already hold decrypted bytes that failed authentication, so it is wiped
    // before the failure is returned.
    if (!ok) {
        plain.wipe();
        return tl::unexpected(ProtectFailure::crypto);
    }
    return plain;
}
