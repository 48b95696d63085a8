#include "store/database_file.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform/uuid.h"

namespace {

constexpr std::string_view kPrefix = "recovered-";
constexpr std::string_view kSuffix = ".db";
constexpr std::size_t kRecoveredNameLength = 49;

std::optional<std::string> read_text_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// Length in bytes of a valid UTF-8 sequence starting at `at`, or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, code = lead & 0x07;
    else
        return 0;
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) return 0;
    return length;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_sequence_length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Unicode White_Space code points, in their UTF-8 forms.
constexpr std::string_view kWhiteSpace[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

std::string_view trim_white_space(std::string_view text) {
    bool trimmed = true;
    while (trimmed && !text.empty()) {
        trimmed = false;
        for (auto space : kWhiteSpace) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

bool is_recovered_name(std::string_view name) {
    if (name.size() < kPrefix.size() || !name.starts_with(kPrefix)) return false;
    if (name.size() != kRecoveredNameLength) return false;
    if (!name.ends_with(kSuffix)) return false;
    // The 36 characters between prefix and suffix must be the hyphenated form.
    const auto uuid = name.substr(kPrefix.size(), 36);
    return parse_uuid(uuid).has_value();
}

}  // namespace

std::filesystem::path resolve_database_file(const std::filesystem::path& profile_directory) {
    const auto fallback = profile_directory / "tavrin.db";
    auto text = read_text_file(profile_directory / "active-database.txt");
    if (!text || !is_valid_utf8(*text)) return fallback;
    const auto name = trim_white_space(*text);
    if (!is_recovered_name(name)) return fallback;
    auto chosen = profile_directory / std::string(name);
    std::error_code error;
    if (!std::filesystem::is_regular_file(chosen, error)) return fallback;
    return chosen;
}
