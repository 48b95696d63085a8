// The release check in the settings' general section, with the account service a closed
// loopback port: the page shows the core's text for an unreachable service.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::click;
using e2e::wait_until;

// Writing the text with dump() turns it into a quoted script string, so quotes inside it cannot
// break the script. The answer is compared with true, and any other answer counts as not shown.
bool page_shows(AppSession& app, const std::string& text) {
    return app.execute("return document.body.textContent.includes(" + e2e::json(text).dump() +
                       ");") == true;
}

TEST(ReleaseCheck, AnUnreachableServiceShowsItsTextInTheGeneralSettings) {
    AppSession app;
    const std::string gear = "//button[@aria-label='设置']";
    // A button that is not on the page yet gives undefined, which is not false, so this one
    // condition waits for the button both to appear and to become enabled.
    wait_until(app, "document.evaluate(\"" + gear +
                        "\", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, gear);
    const std::string general = "//nav[@aria-label='设置分类']//button[normalize-space()='通用']";
    wait_until(app,
               "!!document.evaluate(\"" + general + "\", document, null, 9, null).singleNodeValue");
    click(app, general);
    const std::string check = "//button[normalize-space()='检查更新']";
    // Two states end this wait: the text is already on the page, or the button can be pressed. The
    // click below is made only when the text is still absent.
    wait_until(app,
               "document.body.textContent.includes('暂时无法检查更新。') || "
               "document.evaluate(\"" +
                   check + "\", document, null, 9, null).singleNodeValue?.disabled === false");
    if (!page_shows(app, "暂时无法检查更新。")) click(app, check);
    wait_until(app, "document.body.textContent.includes('暂时无法检查更新。')",
               std::chrono::seconds(30));
}

}  // namespace
