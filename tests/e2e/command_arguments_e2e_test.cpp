// Argument decoding seen from the page: a refused argument rejects the call with the decoder's
// text, through the real window's command channel.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"

namespace {

TEST(CommandArgumentsE2e, CaptureWithoutItsCommandIsRejectedWithTheDecodingText) {
    e2e::AppSession app;
    EXPECT_EQ(app.invoke("capture_task", e2e::json::object()),
              e2e::json({{"error",
                          "invalid args `command` for command `capture_task`: command capture_task "
                          "missing required key command"}}));
    EXPECT_EQ(app.invoke("capture_task", e2e::json({{"command", nullptr}})),
              e2e::json({{"error",
                          "invalid args `command` for command `capture_task`: invalid type: null, "
                          "expected struct CaptureCommand"}}));
}

}  // namespace
