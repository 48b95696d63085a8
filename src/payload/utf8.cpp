#include "payload/utf8.h"

#include <cstring>

namespace payload {

namespace {

// The code point of the valid `n`-byte sequence at text[i].
std::uint32_t code_point_at(std::string_view text, std::size_t i, std::size_t n) {
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::uint32_t cp = static_cast<unsigned char>(text[i]) & kLeadMask[n];
    for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return cp;
}

void append_unicode_escape(std::string& out, std::uint32_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[] = {'\\',
                           'u',
                           kHex[(unit >> 12) & 0xF],
                           kHex[(unit >> 8) & 0xF],
                           kHex[(unit >> 4) & 0xF],
                           kHex[unit & 0xF]};
    out.append(escape, sizeof escape);
}

// Length of the valid UTF-8 sequence at text[i], or 0 when it is invalid.
std::size_t valid_sequence_length(std::string_view text, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    const std::size_t left = text.size() - i;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        return left >= 2 && (b(i + 1) & 0xC0) == 0x80 ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3) return 0;
        const unsigned char c1 = b(i + 1);
        if ((c1 & 0xC0) != 0x80 || (b(i + 2) & 0xC0) != 0x80) return 0;
        if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
        if (c == 0xED && c1 > 0x9F) return 0;  // surrogates
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4) return 0;
        const unsigned char c1 = b(i + 1);
        if ((c1 & 0xC0) != 0x80 || (b(i + 2) & 0xC0) != 0x80 || (b(i + 3) & 0xC0) != 0x80) {
            return 0;
        }
        if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
        if (c == 0xF4 && c1 > 0x8F) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

// The end of the run of ASCII bytes from text[i], looked at eight bytes at a time: a JSON text
// is mostly ASCII between its few other characters.
std::size_t ascii_run_end(std::string_view text, std::size_t i) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    const std::size_t n = text.size();
    for (std::uint64_t word; i + sizeof word <= n; i += sizeof word) {
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word & kHighBits) break;
    }
    while (i < n && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

}  // namespace

std::optional<std::string> ascii_json_text(std::string_view json) {
    // First the sizes: the escaped text's, and the UTF-16 length of the original.
    std::size_t escaped = 0, units = 0;
    bool beyond_ascii = false;
    for (std::size_t i = 0; i < json.size();) {
        if (static_cast<unsigned char>(json[i]) < 0x80) {
            const std::size_t end = ascii_run_end(json, i);
            escaped += end - i;
            units += end - i;
            i = end;
            continue;
        }
        const std::size_t n = valid_sequence_length(json, i);
        if (n == 0) return std::nullopt;
        beyond_ascii = true;
        escaped += n == 4 ? 12 : 6;
        units += n == 4 ? 2 : 1;
        i += n;
    }
    if (!beyond_ascii || escaped > 2 * units) return std::nullopt;
    std::string out;
    out.reserve(escaped);
    std::size_t run = 0;
    for (std::size_t i = 0; i < json.size();) {
        if (static_cast<unsigned char>(json[i]) < 0x80) {
            i = ascii_run_end(json, i);
            continue;
        }
        out.append(json.substr(run, i - run));
        const std::size_t n = valid_sequence_length(json, i);
        const std::uint32_t cp = code_point_at(json, i, n);
        if (cp >= 0x10000) {
            append_unicode_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
            append_unicode_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            append_unicode_escape(out, cp);
        }
        i += n;
        run = i;
    }
    out.append(json.substr(run));
    return out;
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            i = ascii_run_end(text, i);
            continue;
        }
        const std::size_t n = valid_sequence_length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void append_utf8_repaired(std::string& out, std::string_view text) {
    std::size_t i = 0;
    std::size_t run = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = valid_sequence_length(text, i);
        if (n) {
            i += n;
            continue;
        }
        out.append(text.substr(run, i - run));
        out.append("\xEF\xBF\xBD");
        ++i;
        // Continuation bytes of the broken sequence go with it.
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        run = i;
    }
    out.append(text.substr(run));
}

void append_code_point(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace payload
