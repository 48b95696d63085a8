#include "store/database_file.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"

namespace {

const std::string kRecovered = "recovered-0F8FAD5B-D9CB-469F-A165-70867728950E.db";

TEST(DatabaseFile, WithoutMarkerItIsTavrinDb) {
    TempDirectory profile;
    EXPECT_EQ(resolve_database_file(profile.path()), profile.path() / "tavrin.db");
    EXPECT_EQ(resolve_database_file(profile.path() / "missing"),
              profile.path() / "missing" / "tavrin.db");
}

TEST(DatabaseFile, AnExistingRecoveredFileNamedByTheMarkerIsChosen) {
    TempDirectory profile;
    write_file(profile.path() / std::string(kRecovered), "");
    for (std::string marker : {std::string(kRecovered) + "\n", std::string(kRecovered),
                               " \t" + std::string(kRecovered) + "\r\n\xE3\x80\x80"}) {
        write_file(profile.path() / "active-database.txt", marker);
        EXPECT_EQ(resolve_database_file(profile.path()), profile.path() / std::string(kRecovered));
    }
    const std::string lower = "recovered-0f8fad5b-d9cb-469f-a165-70867728950e.db";
    write_file(profile.path() / lower, "");
    write_file(profile.path() / "active-database.txt", lower);
    EXPECT_EQ(resolve_database_file(profile.path()), profile.path() / lower);
}

struct Marker {
    const char* name;
    std::string text;
    std::string existing_file;  // created as a file, or as a directory when it ends with "/"
};

class DatabaseFileFallback : public ::testing::TestWithParam<Marker> {};

TEST_P(DatabaseFileFallback, ChoosesTavrinDb) {
    TempDirectory profile;
    const auto& marker = GetParam();
    if (!marker.existing_file.empty()) {
        if (marker.existing_file.ends_with('/')) {
            std::filesystem::create_directories(profile.path() / marker.existing_file);
        } else {
            write_file(profile.path() / marker.existing_file, "");
        }
    }
    write_file(profile.path() / "active-database.txt", marker.text);
    EXPECT_EQ(resolve_database_file(profile.path()), profile.path() / "tavrin.db");
}

const std::string kName(kRecovered);
const std::string kUuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";

INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseFileFallback,
    ::testing::Values(
        Marker{"named_file_missing", kName, ""},
        Marker{"named_file_is_directory", kName, kName + "/"},
        Marker{"capitalised_prefix", "Recovered-" + kUuid + ".db", "Recovered-" + kUuid + ".db"},
        Marker{"other_extension", "recovered-" + kUuid + ".sq", "recovered-" + kUuid + ".sq"},
        Marker{"directory_part", "sub/recovered-" + kUuid + ".db",
               "sub/recovered-" + kUuid + ".db"},
        Marker{"bytes_48", "recovered-" + kUuid.substr(1) + ".db",
               "recovered-" + kUuid.substr(1) + ".db"},
        Marker{"bytes_50", "recovered-" + kUuid + "0.db", "recovered-" + kUuid + "0.db"},
        Marker{"uuid_without_hyphens", "recovered-0F8FAD5BD9CB469FA16570867728950E1234.db", ""},
        Marker{"empty", "", ""}, Marker{"invalid_utf8", kName + "\xff", kName},
        Marker{"not_hex", "recovered-0F8FAD5B-D9CB-469F-A165-70867728950G.db",
               "recovered-0F8FAD5B-D9CB-469F-A165-70867728950G.db"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
