// The account files: the account directory, the atomic save, the device identifier, the
// protected pairing with every check of its reader, the account session and the deletions.
#include "accounts/account_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "accounts/account_state.h"
#include "app/app_fixture.h"
#include "platform/protect.h"
#include "platform/uuid.h"

namespace {

const std::string U = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kToken = "tok-0123456789abcdefghij";  // 24 bytes

std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

mode_t mode_of(const std::filesystem::path& p) {
    struct stat info {};
    ::lstat(p.c_str(), &info);
    return info.st_mode & 0777;
}

bool has_temporary(const std::filesystem::path& dir) {
    if (!std::filesystem::is_directory(dir)) return false;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("account-") && name.ends_with(".tmp")) return true;
    }
    return false;
}

WipedText wiped(std::string text) {
    WipedText out;
    out.text = std::move(text);
    return out;
}

class AccountFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_ = old != nullptr;
        if (old) saved_ = old;
        ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
        std::filesystem::create_directories(root());
    }
    void TearDown() override {
        if (had_) {
            ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    std::filesystem::path root() const { return home_.path() / "data"; }
    std::filesystem::path pairing_file() const {
        return root() / "accounts" / "D" / "lan-sync.dpapi";
    }

    Pairing pairing(std::string base = "https://h.test") const {
        return Pairing{std::move(base), U, U, kToken, ""};
    }
    void save_plain(const std::string& text) {
        auto blob = protect_account_secret(wiped(text));
        ASSERT_TRUE(blob);
        ASSERT_TRUE(save_account_file(pairing_file(), *blob));
    }
    void save_pairing(const Pairing& p) {
        auto blob = protect_account_secret(pairing_text(p));
        ASSERT_TRUE(blob);
        ASSERT_TRUE(save_account_file(pairing_file(), *blob));
    }
    std::string unprotect_error() {
        auto read = unprotect_pairing(pairing_file());
        return read ? "read" : read.error();
    }

    TempDirectory home_;
    std::string saved_;
    bool had_ = false;
};

TEST_F(AccountFilesTest, AccountDirectoryFromTheBaseAndTheCanonicalUserId) {
    const auto expected = root() / "accounts" / "5aea5975-ea8d-5cb3-8806-fb577bc5d05f";
    std::string upper = U;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string bare = U;
    std::erase(bare, '-');
    for (const std::string& id : {U, upper, "{" + U + "}", "urn:uuid:" + U, bare}) {
        ActiveAccount account{"https://a.test", User{id, "e", "n"}, "x"};
        auto dir = account_directory(root(), account);
        ASSERT_TRUE(dir) << id;
        EXPECT_EQ(*dir, expected) << id;
    }
    ActiveAccount other{"https://b.test", User{U, "e", "n"}, "x"};
    EXPECT_NE(*account_directory(root(), other), expected);
    EXPECT_FALSE(std::filesystem::exists(root() / "accounts"));
    other.user.id = "x";
    EXPECT_EQ(account_directory(root(), other).error(), "账号标识无效。");
}

TEST_F(AccountFilesTest, ActiveAccountFileAnswers) {
    const std::string user = R"("user":{"id":")" + U + R"(","email":"e","displayName":"n"})";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string answer;  // "" for an account, "none" for no account
    };
    const auto file = root() / "active-account.json";
    const std::vector<Case> cases = {
        {"missing", [] {}, "none"},
        {"user id x",
         [&] {
             write_file(
                 file,
                 R"({"baseUrl":"https://a.test","user":{"id":"x","email":"e","displayName":"n"},"expiresAt":"t"})");
         },
         "账号标识无效。"},
        {"a directory", [&] { std::filesystem::create_directory(file); }, "无法读取当前账号。"},
        {"{}", [&] { write_file(file, "{}"); }, "无法读取当前账号。"},
        {"extra member",
         [&] {
             write_file(file,
                        R"({"baseUrl":"https://a.test",)" + user + R"(,"expiresAt":"t","x":1})");
         },
         ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(file);
        c.arrange();
        auto read = read_active_account(root());
        const std::string got = !read ? read.error() : (*read ? "" : "none");
        EXPECT_EQ(got, c.answer) << c.name;
    }
}

TEST_F(AccountFilesTest, DeviceIdentifierFile) {
    const auto file = root() / "account-device.txt";
    auto fresh = load_device_id(root());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(canonical_uuid(*fresh), *fresh);
    EXPECT_EQ((*fresh)[14], '4');
    EXPECT_EQ(read_all(file), *fresh);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(load_device_id(root()), *fresh);

    struct Case {
        const char* name;
        std::string bytes;
        std::string answer;
    };
    std::string upper = U;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Case& c : std::vector<Case>{{"upper case", upper, U},
                                           {"line end", U + "\n", "设备标识无效。"},
                                           {"not UTF-8", "\xff\xfe", "无法读取设备标识。"}}) {
        write_file(file, c.bytes);
        auto read = load_device_id(root());
        EXPECT_EQ(read ? *read : read.error(), c.answer) << c.name;
        EXPECT_EQ(read_all(file), c.bytes) << c.name;
    }
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    EXPECT_EQ(load_device_id(root()).error(), "无法读取设备标识。");

    const auto blocked = home_.path() / "plain-file";
    write_file(blocked, "x");
    EXPECT_EQ(load_device_id(blocked).error(), "无法保存账号。");
    EXPECT_EQ(read_all(blocked), "x");
}

TEST_F(AccountFilesTest, PairingRoundTripIsProtectedOnDisk) {
    Pairing p = pairing();
    p.ca_pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    save_pairing(p);
    const std::string bytes = read_all(pairing_file());
    EXPECT_EQ(bytes.substr(0, 5), std::string("TVDP\x01", 5));
    EXPECT_EQ(bytes.size(), pairing_text(p).text.size() + 33);
    EXPECT_EQ(bytes.find(kToken), std::string::npos);
    EXPECT_EQ(mode_of(pairing_file()), 0600u);
    EXPECT_EQ(mode_of(pairing_file().parent_path()), 0700u);

    auto back = unprotect_pairing(pairing_file());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(pairing_text(*back).text, pairing_text(p).text);

    save_pairing(p);
    EXPECT_NE(read_all(pairing_file()), bytes);
    const auto key = home_.path() / "config" / "com.tavrin.desktop" / "data-protection.key";
    EXPECT_EQ(read_all(key).size(), 32u);
    EXPECT_EQ(mode_of(key), 0600u);
    EXPECT_EQ(mode_of(key.parent_path()), 0700u);
}

TEST_F(AccountFilesTest, PairingReaderRefusals) {
    const auto key = home_.path() / "config" / "com.tavrin.desktop" / "data-protection.key";
    // Nothing there.
    EXPECT_EQ(unprotect_error(), "尚未配置局域网同步");
    std::filesystem::create_directories(pairing_file());
    EXPECT_EQ(unprotect_error(), "尚未配置局域网同步");
    std::filesystem::remove(pairing_file());

    // The size is checked before any key is read.
    ASSERT_TRUE(save_account_file(pairing_file(), std::string(100001, 'x')));
    EXPECT_EQ(unprotect_error(), "配对文件无效");
    EXPECT_FALSE(std::filesystem::exists(key));
    ASSERT_TRUE(save_account_file(pairing_file(), std::string(100000, 'x')));
    EXPECT_EQ(unprotect_error(), "无法解密配对，请使用当前 Windows 用户重新配对");
    EXPECT_FALSE(std::filesystem::exists(key));

    save_pairing(pairing());
    std::string bytes = read_all(pairing_file());
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    ASSERT_TRUE(save_account_file(pairing_file(), bytes));
    EXPECT_EQ(unprotect_error(), "无法解密配对，请使用当前 Windows 用户重新配对");
    save_pairing(pairing());
    std::filesystem::remove(key);
    EXPECT_EQ(unprotect_error(), "无法解密配对，请使用当前 Windows 用户重新配对");

    const std::string members = R"("ownerId":")" + U + R"(","deviceId":")" + U + R"(","token":")" +
                                kToken + R"(","caPem":"")";
    save_plain(R"({"baseUrl":"https://h",)" + members + R"(,"x":1})");
    EXPECT_EQ(unprotect_error(), "配对文件无效");
    save_plain("not json");
    EXPECT_EQ(unprotect_error(), "配对文件无效");

    struct Case {
        std::string base;
        std::string token;
        std::string device;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"nope", kToken, U, "服务地址无效"},
        {"https://h/x", kToken, U, "需使用可信 HTTPS 服务配对"},
        {"http://h", kToken, U, "需使用可信 HTTPS 服务配对"},
        {"https://u@h", kToken, U, "需使用可信 HTTPS 服务配对"},
        {"https://u:p@h", kToken, U, "需使用可信 HTTPS 服务配对"},
        {"https://h/?q", kToken, U, "需使用可信 HTTPS 服务配对"},
        {"https://h/#f", kToken, U, "需使用可信 HTTPS 服务配对"},
        {"https://h", std::string(19, 't'), U, "需使用可信 HTTPS 服务配对"},
        {"https://h", std::string(20, 't'), U, "read"},
        {"https://h/", kToken, U, "read"},
        {"https://h:8443/", kToken, U, "read"},
        {"https://h", kToken, "x", "设备标识无效"},
    };
    for (const Case& c : cases) {
        save_pairing(Pairing{c.base, U, c.device, c.token, ""});
        auto read = unprotect_pairing(pairing_file());
        EXPECT_EQ(read ? "read" : read.error(), c.answer) << c.base;
        if (read) {
            EXPECT_EQ(read->base_url, c.base);  // as stored, not rewritten
        }
    }
}

TEST_F(AccountFilesTest, SaveReplacesWholeOrLeavesTheOldFile) {
    const auto target = root() / "a" / "b" / "file.json";
    ASSERT_TRUE(save_account_file(target, "first"));
    EXPECT_EQ(read_all(target), "first");
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(mode_of(target.parent_path()), 0700u);
    EXPECT_EQ(mode_of(target.parent_path().parent_path()), 0700u);

    // A write cut short by the file-size limit.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto saved = save_account_file(target, std::string(4096, 'x'));
        ::_exit(!saved && saved.error() == "无法保存账号。" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_all(target), "first");
    EXPECT_FALSE(has_temporary(target.parent_path()));

    const auto directory = root() / "a" / "dir";
    std::filesystem::create_directories(directory / "inside");
    EXPECT_EQ(save_account_file(directory, "x").error(), "无法保存账号。");
    EXPECT_FALSE(has_temporary(root() / "a"));

    write_file(root() / "plain", "p");
    EXPECT_EQ(save_account_file(root() / "plain" / "file", "x").error(), "无法保存账号。");
}

TEST_F(AccountFilesTest, AccountSessionAndDeletions) {
    auto nobody = load_account_session(root(), std::nullopt, "https://default.test");
    ASSERT_TRUE(nobody);
    EXPECT_EQ(nobody->base_url, "https://default.test");
    EXPECT_EQ(nobody->ca_pem, "");

    const ActiveAccount account{"https://a.test", User{U, "e", "n"}, "t"};
    const auto dir = *account_directory(root(), account);
    EXPECT_EQ(load_account_session(root(), account, "https://default.test").error(),
              "尚未配置局域网同步");
    Pairing p = pairing("https://a.test");
    p.ca_pem = "PEM";
    auto blob = protect_account_secret(pairing_text(p));
    ASSERT_TRUE(save_account_file(dir / "lan-sync.dpapi", *blob));
    auto session = load_account_session(root(), account, "https://default.test");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->base_url, "https://a.test");
    EXPECT_EQ(session->ca_pem, "PEM");

    write_file(root() / "active-account.json", "{}");
    EXPECT_TRUE(delete_pairing_file(dir));
    EXPECT_TRUE(delete_pairing_file(dir));  // already gone counts as deleted
    EXPECT_FALSE(std::filesystem::exists(dir / "lan-sync.dpapi"));
    EXPECT_TRUE(delete_active_account_file(root()));
    EXPECT_TRUE(delete_active_account_file(root()));
    EXPECT_FALSE(std::filesystem::exists(root() / "active-account.json"));
    std::filesystem::create_directories(root() / "active-account.json" / "x");
    EXPECT_EQ(delete_active_account_file(root()).error(), "无法退出当前账号。");
}

}  // namespace
