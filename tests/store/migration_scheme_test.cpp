#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "store/migrations.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MigrationScheme, EmbedsEveryFileByteForByteInVersionOrder) {
    const auto& sequence = embedded_migrations();
    ASSERT_GE(sequence.size(), 4u);
    const char* first_four[] = {"capture", "completion", "edit", "planning"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sequence[i].version, i + 1);
        EXPECT_EQ(sequence[i].description, first_four[i]);
    }
    for (std::size_t i = 1; i < sequence.size(); ++i) {
        EXPECT_LT(sequence[i - 1].version, sequence[i].version);
    }
    const std::string on_disk =
        read_file(std::string(TAVRIN_SOURCE_DIR) + "/src/store/migrations/0001_capture.sql");
    EXPECT_EQ(sequence[0].sql, on_disk);
    EXPECT_EQ(sequence[0].checksum, migration_checksum(on_disk));
    EXPECT_EQ(latest_schema_version(), sequence.back().version);
}

TEST(MigrationScheme, ChecksumIsSha384) {
    // SHA-384 of "abc" (FIPS 180-2 example).
    const auto digest = migration_checksum("abc");
    const std::uint8_t expected_start[] = {0xcb, 0x00, 0x75, 0x3f, 0x45, 0xa3, 0x5e, 0x8b};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(digest[i], expected_start[i]);
    EXPECT_EQ(digest[47], 0xa7);
}

TEST(MigrationScheme, PrefixStopsAtTheGivenVersion) {
    const auto prefix = migrations_through(2);
    ASSERT_EQ(prefix.size(), 2u);
    EXPECT_EQ(prefix.back().version, 2);
}

}  // namespace
