/*
 * Loads and saves the theme colour through the preferences, without opening the workspace. A
 * failed load or save reaches the page in its own words.
 */
#include "app/commands/theme.h"

#include "app/app_state.h"
#include "store/database.h"
#include "store/storage_log.h"
#include "theme_preferences/theme_preferences.h"

namespace commands {

BodyResult<AnswerText> read_theme_color(const NoArgs&, AppState& state) {
    auto color = load_theme_preferences(state.preferences);
    if (!color) return answer_as_given(std::move(color.error()));
    return AnswerText{nlohmann::json{{"color", *color}}.dump()};
}

BodyResult<Null> save_theme_color(const ColorArgs& args, AppState& state) {
    auto saved = save_theme_preferences(state.preferences, args.color);
    if (!saved) return answer_as_given(std::move(saved.error()));
    // The save itself has succeeded here, so a failed flush is only logged and the page still gets
    // a success.
    if (saved->unflushed) {
        log_storage_error(state.database, "theme-save", std::nullopt,
                          os_error_text(saved->unflushed));
    }
    return Null{};
}

}  // namespace commands
