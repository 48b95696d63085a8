#include "theme_preferences/theme_preferences.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "payload/payload.h"
#include "platform/private_files.h"
#include "platform/uuid.h"

namespace {

// The file's record: `color` must occur once and be text; other members are skipped.
struct ThemeColor {
    std::string color;
    static const payload::RecordDesc& record_desc();
};

const payload::RecordDesc& ThemeColor::record_desc() {
    static const payload::FieldDesc fields[] = {payload::field<&ThemeColor::color>("color")};
    static const payload::RecordDesc desc = payload::open_record("ThemeColor", fields);
    return desc;
}

// The whole file; none when it does not exist, an error for any other failure.
tl::expected<std::optional<std::string>, int> read_whole_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>();
        return tl::unexpected(errno);
    }
    std::string content;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return tl::unexpected(error);
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return std::optional<std::string>(std::move(content));
}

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

tl::expected<std::string, std::string> load_theme_preferences(ThemePreferences& preferences) {
    std::lock_guard guard(preferences.lock);
    auto content = read_whole_file(preferences.file);
    if (!content) return tl::unexpected(std::string(theme_read_failed_text));
    if (!*content) return std::string(default_theme_color);
    // The project's reader refuses a repeated member and anything but blanks after the value.
    auto record = payload::decode_text<ThemeColor>(**content);
    if (!record) return tl::unexpected(std::string(theme_read_failed_text));
    return validate_theme_color(record->color);
}

tl::expected<ThemeSaved, std::string> save_theme_preferences(ThemePreferences& preferences,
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
    const std::string content = payload::write_text(ThemeColor{*valid});
    if (!write_temporary(temporary, content) ||
        ::rename(temporary.c_str(), preferences.file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return failed();
    }
    // Without this a crash could undo a save that was already answered as done.
    return ThemeSaved{sync_directory(dir)};
}
