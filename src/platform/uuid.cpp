#include "platform/uuid.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<UuidBytes> parse_hex_digits(std::string_view digits) {
    UuidBytes out{};
    for (std::size_t i = 0; i < 16; ++i) {
        int hi = hex_value(digits[2 * i]);
        int lo = hex_value(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

std::optional<UuidBytes> parse_hyphenated(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::string digits;
    digits.reserve(32);
    for (std::size_t i = 0; i < 36; ++i) {
        bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place) {
            if (text[i] != '-') return std::nullopt;
        } else {
            digits.push_back(text[i]);
        }
    }
    return parse_hex_digits(digits);
}

}  // namespace

std::optional<UuidBytes> parse_uuid(std::string_view text) {
    switch (text.size()) {
        case 32:
            return parse_hex_digits(text);
        case 36:
            return parse_hyphenated(text);
        case 38:
            if (text.front() != '{' || text.back() != '}') return std::nullopt;
            return parse_hyphenated(text.substr(1, 36));
        case 45:
            if (text.substr(0, 9) != "urn:uuid:") return std::nullopt;
            return parse_hyphenated(text.substr(9));
        default:
            return std::nullopt;
    }
}

std::optional<std::string> canonical_uuid(std::string_view text) {
    auto bytes = parse_uuid(text);
    if (!bytes) return std::nullopt;
    return format_uuid(*bytes);
}

std::string format_uuid(const UuidBytes& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0x0f]);
    }
    return out;
}

std::string new_uuid_v4() {
    UuidBytes bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("the random source failed");
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    return format_uuid(bytes);
}

std::string uuid_v5(const UuidBytes& namespace_id, std::string_view name) {
    std::string input(reinterpret_cast<const char*>(namespace_id.data()), namespace_id.size());
    input.append(name);
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    UuidBytes bytes{};
    for (std::size_t i = 0; i < 16; ++i) bytes[i] = digest[i];
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x50);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    return format_uuid(bytes);
}
