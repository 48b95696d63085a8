// Start-up failures of the real program: the account file decides before any page is shown.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/e2e_support.h"

namespace {

using namespace std::chrono_literals;

void write_account_file(const e2e::TempHome& home, const std::string& text) {
    std::filesystem::create_directories(home.app_data_directory());
    std::ofstream(home.app_data_directory() / "active-account.json", std::ios::binary) << text;
}

TEST(StartUp, AnUnreadableAccountFileEndsTheProgramWithItsText) {
    struct Case {
        std::string file;
        std::string text;
    };
    const Case cases[] = {
        {"{", "无法读取当前账号。"},
        {R"({"baseUrl":"https://a","expiresAt":"x","user":{"id":"abc","email":"e","displayName":"d"}})",
         "账号标识无效。"},
    };
    for (const auto& c : cases) {
        e2e::TempHome home;
        write_account_file(home, c.file);
        auto result = e2e::run_tavrin(home, 20s);
        ASSERT_TRUE(result.exit_code.has_value()) << c.text << " (the program kept running)";
        EXPECT_NE(*result.exit_code, 0);
        EXPECT_NE(result.output.find(c.text), std::string::npos) << result.output;
        EXPECT_FALSE(std::filesystem::exists(home.log_directory()));
    }
}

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
