#pragma once
// What the end-to-end tests do on the page through WebDriver, as a person would: wait for a
// state, find an element, click it, type into it; and a look at the workspace database.
#include <chrono>
#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"

namespace e2e {

// The key WebDriver names an element reference by, and its Enter key (U+E007).
inline constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";
inline constexpr const char* kEnter = "\xee\x80\x87";

// Polls a script expression until it is true; throws with its last value otherwise. While a
// page loads the driver may refuse scripts: that counts as not yet.
void wait_until(AppSession& app, const std::string& expression,
                std::chrono::milliseconds timeout = std::chrono::seconds(15));

// The reference of the element at `xpath`; throws when there is none.
std::string find_element(AppSession& app, const std::string& xpath);
// Clicks the element at `xpath`, or types `text` into it; a refused action fails the test.
void click(AppSession& app, const std::string& xpath);
void type_text(AppSession& app, const std::string& xpath, const std::string& text);
// Waits for the page's confirm box, accepts it and answers the text it asked.
std::string accept_confirm(AppSession& app,
                           std::chrono::milliseconds timeout = std::chrono::seconds(15));
// Empties the field at `xpath` the way a person deleting its text would: the page sees an input.
void clear_field(AppSession& app, const std::string& xpath);

// Opens "今日" once it can be pressed and waits until the workspace view has stored the device
// zone (Asia/Shanghai) as the workspace zone on its first read.
void open_workspace_view(AppSession& app);

// Opens "今日" once it can be pressed and adds a task titled `title` with the day's add field;
// the caller waits for the row it needs.
void capture_today(AppSession& app, const std::string& title);

// Opens a tab of the workspace view by its title. The page is first scrolled back to the tab
// strip, as a person would, since a tab scrolled under the title bar does not get the click.
void open_tab(AppSession& app, const std::string& title);

// Chooses `text` in the picker named `label` (within `scope`, an XPath prefix): clicks its field
// to list its options, types `typed` when given, and clicks the option that reads `text`.
void choose_in_picker(AppSession& app, const std::string& scope, const std::string& label,
                      const std::string& text, const std::string& typed = "");

// A script expression: the element at `xpath` exists and its text is `text`.
std::string shows(const std::string& xpath, const std::string& text);

// The page's calendar date `days` after today, in the zone of the program.
std::string day_after(AppSession& app, int days);

// Runs SQL on a database with the sqlite3 shell; rows as "a|b" lines.
std::string sqlite(const std::filesystem::path& database, const std::string& sql);

// Opens the row menu of the day row titled `title`. The menu opens only while the screen is not
// busy: the row is right-clicked again until the menu is there.
void open_day_row_menu(AppSession& app, const std::string& title);

}  // namespace e2e
