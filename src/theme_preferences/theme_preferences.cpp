#include "theme_preferences/theme_preferences.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/private_files.h"
#include "platform/uuid.h"

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool write_all(int fd, std::string_view data) {
    std::size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the whole temporary file and flushes it to disk; false on any failure.
bool write_temporary(const std::filesystem::path& temporary, std::string_view content) {
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write_all(fd, content) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace

tl::expected<std::string, std::string> validate_theme_color(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return tl::unexpected(std::string(invalid_color_text));
    std::string color(text);
    for (std::size_t i = 1; i < color.size(); ++i) {
        if (!is_hex_digit(color[i])) return tl::unexpected(std::string(invalid_color_text));
        if (color[i] >= 'a' && color[i] <= 'f') color[i] = static_cast<char>(color[i] - 'a' + 'A');
    }
    return color;
}

tl::expected<void, std::string> save_theme_preferences(ThemePreferences& preferences,
                                                       std::string_view color) {
    auto valid = validate_theme_color(color);
    if (!valid) return tl::unexpected(valid.error());
    const auto failed = [] { return tl::unexpected(std::string(theme_save_failed_text)); };

    std::lock_guard guard(preferences.lock);
    std::filesystem::path dir = preferences.file.parent_path();
    if (dir.empty() || create_private_directories(dir)) return failed();

    std::filesystem::path temporary;
    try {
        temporary = dir / ("appearance-" + new_uuid_v4() + ".tmp");
    } catch (...) {
        return failed();  // no random source
    }
    const std::string content = nlohmann::json{{"color", *valid}}.dump();
    if (!write_temporary(temporary, content) ||
        ::rename(temporary.c_str(), preferences.file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return failed();
    }
    // Without this a crash could undo a save that was already answered as done.
    if (sync_directory(dir)) return failed();
    return {};
}
