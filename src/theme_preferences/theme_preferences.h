#pragma once
// The accent colour of the interface, kept in "appearance.json" in the application data
// directory as {"color":"#RRGGBB"}. The file is the only copy: nothing is cached in memory.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <tl/expected.hpp>

// The shared state registered under "preferences": the path of "appearance.json" and the lock
// that serialises reads and writes of that file.
struct ThemePreferences {
    std::filesystem::path file;
    std::mutex lock;
};

// The colour answered while no file exists.
inline constexpr std::string_view default_theme_color = "#BDE7EE";

inline constexpr std::string_view invalid_color_text = "请选择有效的颜色。";
inline constexpr std::string_view theme_read_failed_text = "无法读取主题设置。";
inline constexpr std::string_view theme_save_failed_text = "无法保存主题设置。";

// Exactly "#" and six ASCII hex digits, no blanks; answered in upper case.
tl::expected<std::string, std::string> validate_theme_color(std::string_view text);

// The stored colour in upper case, the default without a file, "无法读取主题设置。" for a file
// that cannot be read or parsed, "请选择有效的颜色。" for an invalid stored colour.
tl::expected<std::string, std::string> load_theme_preferences(ThemePreferences& preferences);

// A saved colour: the file is in place. `unflushed` is the failure of the directory sync after the
// rename (a crash could still undo the save), for the caller's log; empty when it was synced.
struct ThemeSaved {
    std::error_code unflushed;
};

// Validates, then replaces the file atomically: a private temporary file beside it, written and
// flushed to disk, renamed over it, and the directory synced. The old file stays on failure; a
// failed sync after the rename is no failure, since the new file is already the one read.
tl::expected<ThemeSaved, std::string> save_theme_preferences(ThemePreferences& preferences,
                                                             std::string_view color);
