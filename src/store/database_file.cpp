#include "store/database_file.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "payload/utf8.h"
#include "platform/uuid.h"
#include "store/text_chars.h"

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
    if (!text || !payload::is_valid_utf8(*text)) return fallback;
    const auto name = trim_unicode_white_space(*text);
    if (!is_recovered_name(name)) return fallback;
    auto chosen = profile_directory / std::string(name);
    std::error_code error;
    if (!std::filesystem::is_regular_file(chosen, error)) return fallback;
    return chosen;
}
