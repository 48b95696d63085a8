// The data-protection layer: the blob format, the key file's rules, and two processes making
// the first key at once.
#include "platform/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "store/store_fixture.h"

namespace {

// A file that cannot be opened gives an empty string, so a missing key or blob shows up in the
// size or decoding checks of the caller.
std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// lstat looks at a symbolic link itself and not at its target. The mask leaves only the permission
// bits, so the result compares directly with 0600 or 0700.
mode_t mode_of(const std::filesystem::path& p) {
    struct stat info {};
    ::lstat(p.c_str(), &info);
    return info.st_mode & 0777;
}

// Points XDG_CONFIG_HOME at a temporary directory for each test, so every test starts without a
// key and the user's own key file is not touched.
class ProtectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // The value is copied before setenv runs, since that call may invalidate the pointer from
        // getenv. had_ tells an unset variable from an empty one, so that TearDown can restore
        // either.
        if (old) saved_ = old;
        had_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
    }
    void TearDown() override {
        if (had_) {
            ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    std::filesystem::path key_file() const {
        return home_.path() / "config" / "com.tavrin.desktop" / "data-protection.key";
    }

    store_test::TempDir home_;
    std::string saved_;
    bool had_ = false;
};

TEST_F(ProtectTest, RoundTripThroughTheBlobFormat) {
    const std::string plain = R"({"token":"s3cr3t-token-of-the-user"})";
    auto blob = protect_bytes(plain);
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->substr(0, 5), std::string("TVDP\x01", 5));
    // The format adds 33 bytes, the five-byte header included, so no blob can be shorter than
    // that.
    EXPECT_EQ(blob->size(), plain.size() + 33);
    EXPECT_EQ(blob->find("s3cr3t"), std::string::npos);
    EXPECT_NE(*protect_bytes(plain), *blob);  // a fresh nonce each time

    auto back = unprotect_bytes(*blob);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, plain);
    EXPECT_TRUE(unprotect_bytes(*protect_bytes(""))->text.empty());

    // The first protect_bytes call made both the key file and its directory; the test itself
    // creates neither.
    EXPECT_EQ(read_all(key_file()).size(), 32u);
    EXPECT_EQ(mode_of(key_file()), 0600u);
    EXPECT_EQ(mode_of(key_file().parent_path()), 0700u);
}

TEST_F(ProtectTest, DamagedOrForeignBlobsAreRefused) {
    auto blob = *protect_bytes("pairing text");
    // Offsets 0 and 4 lie in the header, the others behind it, up to the last byte. One flipped
    // bit at each gives the same failure.
    for (std::size_t at :
         {std::size_t{0}, std::size_t{4}, std::size_t{6}, std::size_t{20}, blob.size() - 1}) {
        std::string flipped = blob;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
        EXPECT_EQ(unprotect_bytes(flipped).error(), ProtectFailure::crypto) << at;
    }
    // One byte short of the 33 that even an empty text needs.
    EXPECT_FALSE(unprotect_bytes(blob.substr(0, 32)));
    EXPECT_FALSE(unprotect_bytes(std::string(100000, 'T')));

    // Under a new key, the old blob no longer opens.
    std::filesystem::remove(key_file());
    // Opening a blob never makes a key: a new one could not open it anyway. Only protect_bytes
    // creates the file again.
    EXPECT_EQ(unprotect_bytes(blob).error(), ProtectFailure::key_unusable);
    EXPECT_FALSE(std::filesystem::exists(key_file()));
    ASSERT_TRUE(protect_bytes("other"));
    EXPECT_EQ(unprotect_bytes(blob).error(), ProtectFailure::crypto);
}

TEST_F(ProtectTest, AKeyFileThatIsNotPrivateOr32BytesIsNeverUsed) {
    // This first call creates the directory and a good key, whose bytes the cases below reuse.
    auto blob = *protect_bytes("x");
    const std::string key = read_all(key_file());
    // Removes what the previous case left, then expects both directions to refuse. protect_bytes
    // must not quietly replace a bad key, as blobs made under the old one would be lost.
    auto spoil = [&](const char* name, auto&& change) {
        std::filesystem::remove(key_file());
        change();
        EXPECT_EQ(protect_bytes("y").error(), ProtectFailure::key_unusable) << name;
        EXPECT_EQ(unprotect_bytes(blob).error(), ProtectFailure::key_unusable) << name;
    };
    auto write_key = [&](const std::string& bytes, mode_t mode) {
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before the mode is set.
        std::ofstream(key_file(), std::ios::binary) << bytes;
        ::chmod(key_file().c_str(), mode);
    };
    spoil("open to others", [&] { write_key(key, 0644); });
    spoil("31 bytes", [&] { write_key(key.substr(0, 31), 0600); });
    spoil("33 bytes", [&] { write_key(key + "x", 0600); });
    // The target has the right bytes and mode 0600, so the link alone is the reason for refusal.
    spoil("a symbolic link", [&] {
        const auto target = home_.path() / "elsewhere.key";
        std::ofstream(target, std::ios::binary) << key;
        ::chmod(target.c_str(), 0600);
        std::filesystem::create_symlink(target, key_file());
    });
    spoil("a directory", [&] { std::filesystem::create_directory(key_file()); });
    std::filesystem::remove_all(key_file());
    write_key(key, 0600);
    EXPECT_EQ(unprotect_bytes(blob)->text, "x");
}

TEST_F(ProtectTest, TwoProcessesMakingTheFirstKeyEndWithOneKey) {
    constexpr int kProcesses = 6;
    // Used as a starting gate: nothing is ever written, and a read returns only once every write
    // end is closed. That is why each child closes its own copy first; one left open would block
    // them all.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            (void)::read(gate[0], &c, 1);  // all start together when the gate closes
            auto blob = protect_bytes("from " + std::to_string(i));
            if (!blob) ::_exit(2);
            // The stream is flushed when this statement ends, which matters because _exit runs no
            // destructors. For the same reason, a child does not tear down the fixture it shares
            // with the parent.
            std::ofstream(home_.path() / ("blob-" + std::to_string(i)), std::ios::binary) << *blob;
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The parent opens all six blobs with the one key now on disk. A child that had used a key of
    // its own would leave a blob that fails here.
    for (int i = 0; i < kProcesses; ++i) {
        auto back = unprotect_bytes(read_all(home_.path() / ("blob-" + std::to_string(i))));
        ASSERT_TRUE(back) << i;
        EXPECT_EQ(back->text, "from " + std::to_string(i));
    }
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(key_file().parent_path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // no temporary key is left behind
}

}  // namespace
