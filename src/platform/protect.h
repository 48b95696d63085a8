#pragma once
// Protecting small secrets for the current system user, in place of the desktop platform's
// data protection: AES-256-GCM under a random 32-byte key kept in "data-protection.key"
// (mode 0600) in the user's configuration directory (mode 0700), apart from the data directory
// so that a copy of the data carries no key.
//
// A protected blob is "TVDP", the version byte 1, a fresh 12-byte nonce, the ciphertext and the
// 16-byte tag; the magic and the version are authenticated with it.
#include <filesystem>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "platform/wiped_text.h"

// Why a protection or unprotection did not happen (for the caller's own text; never shown).
enum class ProtectFailure {
    no_key_location,  // no configuration directory
    key_unusable,   // missing (unprotect), not a regular file of ours, open to others, not 32 bytes
    key_not_saved,  // a new key could not be written
    crypto,         // the cipher refused, or the blob is not one of ours / not authentic
};

// The key file: $XDG_CONFIG_HOME/com.tavrin.desktop/data-protection.key.
tl::expected<std::filesystem::path, ProtectFailure> protection_key_file();

// Encrypts `plain` under the user's key, creating the key when there is none yet.
tl::expected<std::string, ProtectFailure> protect_bytes(std::string_view plain);

// Decrypts a blob of `protect_bytes`; the tag is checked before any plain byte is handed out.
// Never creates a key.
tl::expected<WipedText, ProtectFailure> unprotect_bytes(std::string_view blob);
