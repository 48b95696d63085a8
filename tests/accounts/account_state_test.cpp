#include "accounts/account_state.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"

namespace {

const std::string kAccount =
    R"({"baseUrl":"https://sync.example.org","user":{"id":"3f2504e0-4f89-11d3-9a0c-0305e82c3301",)"
    R"("email":"a@b.c","displayName":"Lin"},"expiresAt":"2030-01-01T00:00:00Z"})";

TEST(ActiveAccountFile, MissingMeansNobodyAndNothingIsCreated) {
    TempDirectory home;
    auto account = read_active_account(home.path() / "data");
    ASSERT_TRUE(account.has_value());
    EXPECT_FALSE(account->has_value());
    EXPECT_FALSE(std::filesystem::exists(home.path() / "data"));
}

TEST(ActiveAccountFile, ReadsObjectAndArrayForms) {
    TempDirectory home;
    write_file(home.path() / "active-account.json", kAccount);
    auto object_form = read_active_account(home.path());
    ASSERT_TRUE(object_form && *object_form);
    EXPECT_EQ((*object_form)->base_url, "https://sync.example.org");
    EXPECT_EQ((*object_form)->user.display_name, "Lin");
    EXPECT_EQ((*object_form)->expires_at, "2030-01-01T00:00:00Z");

    write_file(
        home.path() / "active-account.json",
        R"( ["https://sync.example.org",["3f2504e0-4f89-11d3-9a0c-0305e82c3301","a@b.c","Lin"],"x"] )");
    auto array_form = read_active_account(home.path());
    ASSERT_TRUE(array_form && *array_form);
    EXPECT_EQ((*array_form)->user.email, "a@b.c");
}

struct BadFile {
    const char* name;
    std::string text;
    std::string_view error;
};

class ActiveAccountRefusal : public ::testing::TestWithParam<BadFile> {};

TEST_P(ActiveAccountRefusal, GivesItsText) {
    TempDirectory home;
    write_file(home.path() / "active-account.json", GetParam().text);
    auto account = read_active_account(home.path());
    ASSERT_FALSE(account.has_value());
    EXPECT_EQ(account.error(), GetParam().error);
}

const std::string kUser =
    R"("user":{"id":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","email":"e","displayName":"d"})";

INSTANTIATE_TEST_SUITE_P(
    Cases, ActiveAccountRefusal,
    ::testing::Values(
        BadFile{"open_brace", "{", kActiveAccountUnreadable},
        BadFile{"empty", "", kActiveAccountUnreadable},
        BadFile{"string", R"("text")", kActiveAccountUnreadable},
        BadFile{"missing_member", R"({"baseUrl":"https://a",)" + kUser + "}",
                kActiveAccountUnreadable},
        BadFile{"null_member", R"({"baseUrl":null,"expiresAt":"x",)" + kUser + "}",
                kActiveAccountUnreadable},
        BadFile{"repeated_member",
                R"({"baseUrl":"https://a","baseUrl":"https://b","expiresAt":"x",)" + kUser + "}",
                kActiveAccountUnreadable},
        BadFile{"trailing_text", R"({"baseUrl":"https://a","expiresAt":"x",)" + kUser + "} x",
                kActiveAccountUnreadable},
        BadFile{"short_array", R"(["https://a","x"])", kActiveAccountUnreadable},
        BadFile{"invalid_utf8", "{\"baseUrl\":\"\xff\",\"expiresAt\":\"x\"," + kUser + "}",
                kActiveAccountUnreadable},
        BadFile{
            "user_id_not_uuid",
            R"({"baseUrl":"https://a","expiresAt":"x","user":{"id":"abc","email":"e","displayName":"d"}})",
            kAccountIdInvalid}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ActiveAccountFile, ExtraMembersAreSkippedAndADirectoryIsUnreadable) {
    TempDirectory home;
    write_file(home.path() / "active-account.json",
               R"({"extra":{"deep":[1,{"baseUrl":1}]},"baseUrl":"https://a","expiresAt":"x",)" +
                   kUser + "}");
    auto account = read_active_account(home.path());
    ASSERT_TRUE(account && *account);

    TempDirectory other;
    std::filesystem::create_directories(other.path() / "active-account.json");
    auto directory = read_active_account(other.path());
    ASSERT_FALSE(directory.has_value());
    EXPECT_EQ(directory.error(), kActiveAccountUnreadable);
}

TEST(AccountDirectory, IsTheNameBasedIdOfAddressAndCanonicalUserId) {
    // Expected values computed independently (Python's uuid.uuid5 with NAMESPACE_URL).
    ActiveAccount account{"https://sync.example.org",
                          User{"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", "e", "d"}, "x"};
    auto directory = account_directory("/root/data", account);
    ASSERT_TRUE(directory.has_value());
    EXPECT_EQ(*directory,
              std::filesystem::path("/root/data/accounts/c7a88a1a-da22-579b-b142-3a7fba1edc30"));

    account.user.id = "3f2504e04f8911d39a0c0305e82c3301";
    EXPECT_EQ(*account_directory("/root/data", account), *directory);

    account.base_url = "https://sync.example.org:8443";
    EXPECT_EQ(account_directory("/root/data", account)->filename(),
              "2636a5b0-f90b-5ab6-89b8-d7d72ef40dc2");

    account.user.id = "abc";
    EXPECT_EQ(account_directory("/root/data", account).error(), kAccountIdInvalid);
}

}  // namespace
