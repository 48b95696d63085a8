#include "store/text_chars.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the sequence that starts with `lead`, by its lead byte; stray bytes are 1 long.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 1;
}

// Decodes the character at `pos` and its length; a malformed sequence is one non-space unit.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
    auto lead = static_cast<unsigned char>(text[pos]);
    length = sequence_length(lead);
    if (length == 1 || pos + length > text.size()) {
        length = 1;
        return lead < 0x80 ? lead : 0xFFFD;
    }
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto byte = static_cast<unsigned char>(text[pos + i]);
        if (!is_continuation(byte)) {
            length = 1;
            return 0xFFFD;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    return value;
}

}  // namespace

std::size_t count_chars(std::string_view text) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length = 0;
        decode_at(text, pos, length);
        pos += length;
        ++count;
    }
    return count;
}

std::size_t prefix_bytes_of_chars(std::string_view text, std::size_t limit) {
    std::size_t pos = 0;
    for (std::size_t taken = 0; taken < limit && pos < text.size(); ++taken) {
        std::size_t length = 0;
        decode_at(text, pos, length);
        pos += length;
    }
    return pos;
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        if (!is_unicode_white_space(decode_at(text, begin, length))) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the lead byte of the last character.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 &&
               is_continuation(static_cast<unsigned char>(text[start]))) {
            --start;
        }
        std::size_t length = 0;
        char32_t c = decode_at(text, start, length);
        if (start + length != end || !is_unicode_white_space(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[pos]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++pos;
            continue;
        }
        // The allowed range of the second byte and the sequence length, by lead byte.
        unsigned char low = 0x80, high = 0xBF;
        std::size_t length = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        std::size_t valid = length == 0 ? 0 : 1;
        while (valid > 0 && valid < length && pos + valid < bytes.size()) {
            auto byte = static_cast<unsigned char>(bytes[pos + valid]);
            bool in_range = valid == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
            if (!in_range) break;
            ++valid;
        }
        if (length != 0 && valid == length) {
            out.append(bytes.substr(pos, length));
            pos += length;
        } else {
            out.append("\xEF\xBF\xBD");
            pos += valid == 0 ? 1 : valid;
        }
    }
    return out;
}

std::optional<StoreError> check_text_length(std::string_view text, std::size_t limit) {
    if (count_chars(text) <= limit) return std::nullopt;
    return StoreError::user("内容超过 " + std::to_string(limit) + " 个字符，请缩短后保存");
}

bool text_within_limit(std::string_view text, std::size_t limit, bool blank_allowed) {
    if (count_chars(text) > limit) return false;
    if (blank_allowed) return true;
    return !trim_unicode_white_space(text).empty();
}

std::string lower_case_unicode(std::string_view text) {
    // ASCII needs no table, and most keys are ASCII.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}
