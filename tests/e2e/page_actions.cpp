/*
 * Acts on the page through WebDriver requests and through scripts run in it. Clicking and typing
 * look their element up by XPath anew each time, so no reference is kept across a render of the
 * page. The larger steps, such as opening a view or choosing in a picker, are built from these and
 * first wait for the state they need, since the page may change after a request has been answered.
 * A wait that runs out throws, while an action the driver refuses is recorded as a test failure
 * and the test goes on.
 */
#include "e2e/page_actions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace e2e {

// The text must be a single expression, since it is placed inside a return. Only the boolean true
// ends the wait: an element or a number does not, which is why callers write `!!` or `===`.
void wait_until(AppSession& app, const std::string& expression, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string last;
    for (;;) {
        try {
            // An exception inside the page comes back as its text and counts as not yet, while a
            // request the driver refuses is caught outside. Either one ends up in the timeout
            // message.
            json value =
                app.execute("try { return (" + expression + "); } catch (e) { return String(e); }");
            if (value == true) return;
            last = value.dump();
        } catch (const std::exception& refused) {
            last = refused.what();
        }
        // Checked after the attempt, so the expression is tried at least once however short the
        // timeout is.
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("timed out waiting for " + expression + " (last: " + last +
                                     ")");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string find_element(AppSession& app, const std::string& xpath) {
    json answer = app.request("POST", "/session/" + app.session_id() + "/element",
                              {{"using", "xpath"}, {"value", xpath}});
    const json& value = answer["value"];
    // A failed search also answers with an object, one that describes the error, so the element
    // key has to be looked for as well.
    if (!value.is_object() || !value.contains(kElementKey))
        throw std::runtime_error("no element " + xpath + ": " + answer.dump());
    return value[kElementKey].get<std::string>();
}

namespace {

void act_on(AppSession& app, const std::string& xpath, const std::string& action,
            const json& body) {
    const std::string element = find_element(app, xpath);
    json answer = app.request(
        "POST", "/session/" + app.session_id() + "/element/" + element + "/" + action, body);
    // WebDriver answers a successful action with null. ADD_FAILURE does not leave the function,
    // whereas a missing element has already thrown in find_element.
    if (!answer["value"].is_null()) ADD_FAILURE() << xpath << ": " << answer.dump();
}

}  // namespace

// The request needs a JSON object as its body even with nothing to say; a default json value would
// be sent as null.
void click(AppSession& app, const std::string& xpath) {
    act_on(app, xpath, "click", json::object());
}

// The keys are added to what the field already holds, so a field with old text needs clear_field
// first. A trailing kEnter presses Enter after the text.
void type_text(AppSession& app, const std::string& xpath, const std::string& text) {
    act_on(app, xpath, "value", {{"text", text}});
}

std::string accept_confirm(AppSession& app, std::chrono::milliseconds timeout) {
    const std::string alert = "/session/" + app.session_id() + "/alert";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Without an open box the driver answers "no such alert".
        json text = app.request("GET", alert + "/text")["value"];
        // The text is a string only while a box is open. It is read before accepting, because the
        // box and its text are gone afterwards.
        if (text.is_string()) {
            json answer = app.request("POST", alert + "/accept", json::object());
            if (!answer["value"].is_null()) ADD_FAILURE() << "accept: " << answer.dump();
            return text.get<std::string>();
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("no confirm box opened (last: " + text.dump() + ")");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Setting value from a script fires no event, so the input event is sent by hand, and it bubbles
// to reach listeners higher up in the page. The element reference goes in as an argument, which
// the driver turns back into the element.
void clear_field(AppSession& app, const std::string& xpath) {
    // One script empties the field and tells the page in the same task: between two WebDriver
    // requests a render of the page could write its old state back into the field.
    app.execute(
        "const field = arguments[0]; field.value = '';"
        "field.dispatchEvent(new Event('input', { bubbles: true }));",
        json::array({json{{kElementKey, find_element(app, xpath)}}}));
}

void open_workspace_view(AppSession& app) {
    const std::string today = "//nav[@aria-label='主导航']//button[normalize-space()='今日']";
    // While the button is missing, `?.` gives undefined, which is not false, so an absent button
    // waits just like a disabled one. dump() makes the XPath a double-quoted script string,
    // leaving its single quotes intact.
    wait_until(app, "document.evaluate(" + json(today).dump() +
                        ", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, today);
    // Only this exact zone ends the wait; with another one shown it throws after the default 15
    // seconds.
    wait_until(app, "document.querySelector('.workspace-zone')?.textContent === 'Asia/Shanghai'");
}

void capture_today(AppSession& app, const std::string& title) {
    const std::string today = "//nav[@aria-label='主导航']//button[normalize-space()='今日']";
    wait_until(app, "document.evaluate(" + json(today).dump() +
                        ", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, today);
    // The click may return before the day screen has drawn its field, and type_text does not wait
    // for one.
    wait_until(app, "!!document.querySelector(\"input[aria-label='添加任务']\")");
    type_text(app, "//input[@aria-label='添加任务']", title + kEnter);
}

// The tab must already be on the page, since neither the scroll nor the click waits for it. The
// title stands between single quotes in the XPath and so cannot contain one.
void open_tab(AppSession& app, const std::string& title) {
    const std::string xpath =
        "//nav[@aria-label='工作空间视图']//button[normalize-space()='" + title + "']";
    app.execute(
        "document.evaluate(arguments[0], document, null, 9, null).singleNodeValue"
        ".scrollIntoView({block: 'center'}); return true;",
        json::array({xpath}));
    click(app, xpath);
}

void choose_in_picker(AppSession& app, const std::string& scope, const std::string& label,
                      const std::string& text, const std::string& typed) {
    // The scope goes in front of both paths, so the list has to lie inside it too; an empty scope
    // searches the whole page.
    const std::string field = scope + "//input[@role='combobox'][@aria-label='" + label + "']";
    wait_until(app, "document.evaluate(" + json(field).dump() +
                        ", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, field);
    if (!typed.empty()) type_text(app, field, typed);
    const std::string option =
        scope + "//ul[@role='listbox']/li[@role='option'][normalize-space()='" + text + "']";
    // The options may appear or be narrowed only after the click or the typing, so the wanted one
    // is awaited. Its whole text must match: "Home" does not pick "Home 2".
    wait_until(app, "document.evaluate(" + json(option).dump() +
                        ", document, null, 9, null).singleNodeValue !== null");
    click(app, option);
}

// Builds the expression without running it, for use with wait_until. Spaces count, as textContent
// is compared unchanged, and a missing element gives undefined, which does not equal even an empty
// text.
std::string shows(const std::string& xpath, const std::string& text) {
    return "document.evaluate(" + json(xpath).dump() + ", document, null, 9, null)" +
           ".singleNodeValue?.textContent === " + json(text).dump();
}

// Takes today's year, month and day in the page's zone, then counts in UTC, where no day is
// shortened or lengthened by a clock change. Date.UTC carries overflow: January 31 plus 1 becomes
// day 32 of January, which is February 1. Negative counts go back the same way.
std::string day_after(AppSession& app, int days) {
    return app
        .execute(
            "const parts = new Intl.DateTimeFormat('en-CA', {year: 'numeric', month: "
            "'2-digit', day: '2-digit'}).formatToParts(Date.now());"
            "const part = (type) => Number(parts.find((p) => p.type === type).value);"
            "const day = new Date(Date.UTC(part('year'), part('month') - 1, part('day') + "
            "arguments[0]));"
            "return day.toISOString().slice(0, 10);",
            json::array({days}))
        .get<std::string>();
}

std::string sqlite(const std::filesystem::path& database, const std::string& sql) {
    const auto script = database.parent_path() / "query.sql";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the shell reads it. Passing the SQL through a file spares it any quoting on the command
    // line.
    std::ofstream(script, std::ios::binary) << sql << "\n";
    const std::string command = "sqlite3 -batch -noheader -separator '|' '" + database.string() +
                                "' < '" + script.string() + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        // A row longer than the buffer arrives in pieces; fgets keeps the line end, so joining the
        // pieces restores it.
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    std::filesystem::remove(script);
    return out;
}

void open_day_row_menu(AppSession& app, const std::string& title) {
    // Each look first checks for a menu, so no further right-click is sent once one is open.
    // Otherwise it right-clicks the row, if present, and returns false, leaving the next look to
    // find the menu. Any open row menu ends the wait, so another row's menu must be closed before
    // the call.
    wait_until(app,
               "(() => { if (document.querySelector('.row-menu')) return true;"
               "const row = [...document.querySelectorAll('.day-row')].find((el) => "
               "el.querySelector('.day-row-title').textContent === " +
                   json(title).dump() +
                   ");"
                   "row?.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: "
                   "true, clientX: 400, clientY: 300 })); return false; })()");
}

}  // namespace e2e
