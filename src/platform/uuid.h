#pragma once
// UUID texts: the one reader of the four accepted forms, and makers of version 4 and 5 ids.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using UuidBytes = std::array<std::uint8_t, 16>;

// Reads a UUID in one of the forms "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (36), 32 bare hex
// digits, "{...}" around the hyphenated form (38) or "urn:uuid:" (lower case) before it (45).
// Hex digits may be of either case; any version or variant passes; no surrounding blanks.
std::optional<UuidBytes> parse_uuid(std::string_view text);

// The canonical lower-case hyphenated form of a UUID in any accepted form, or none.
std::optional<std::string> canonical_uuid(std::string_view text);

std::string format_uuid(const UuidBytes& bytes);

// A fresh random version-4 UUID in lower-case hyphenated form.
std::string new_uuid_v4();

// The RFC 4122 URL name space, 6ba7b811-9dad-11d1-80b4-00c04fd430c8: the one space of the ids
// every peer derives from a name.
inline constexpr UuidBytes kUrlNamespaceId = {0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1,
                                              0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

// The name-based version-5 UUID (SHA-1) of `name` in `namespace_id`, lower-case hyphenated.
std::string uuid_v5(const UuidBytes& namespace_id, std::string_view name);
