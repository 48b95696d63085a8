// Start-up failures of the real program. A damaged account file is no failure: the account
// section walk (account_section_e2e_test.cpp) opens the window signed out over one.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"

namespace {

using namespace std::chrono_literals;

TEST(StartUp, WithoutDisplayTheProgramCouldNotStart) {
    e2e::TempHome home;
    const auto output = home.path() / "out.txt";
    auto env = home.environment(":0");
    env.erase("DISPLAY");
    e2e::Process program({e2e::tavrin_executable().string()}, env, output);
    auto code = program.wait_for_exit(20s);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    EXPECT_NE(e2e::read_text(output).find("Tavrin could not start"), std::string::npos);
}

}  // namespace
