// The fuzz corpus (seeds and kept findings) replayed as ordinary tests of the GCC build, with
// the same property checks that the libFuzzer targets run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "fuzz/command_args_checks.h"
#include "fuzz/entity_batch_checks.h"
#include "fuzz/json_text_checks.h"

namespace {

std::vector<std::filesystem::path> corpus_files(const std::string& target) {
    std::vector<std::filesystem::path> files;
    const auto dir = std::filesystem::path(TAVRIN_SOURCE_DIR) / "tests/fuzz/corpus" / target;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzCorpusReplay, JsonTextInputsKeepEveryProperty) {
    const auto files = corpus_files("json_text");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        EXPECT_EQ(fuzz_checks::check_json_text_input(file_bytes(file)), "") << file;
    }
}

TEST(FuzzCorpusReplay, CommandArgumentInputsKeepEveryProperty) {
    const auto files = corpus_files("command_args");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        EXPECT_EQ(fuzz_checks::check_command_args_input(file_bytes(file)), "") << file;
    }
}

TEST(FuzzCorpusReplay, EntityBatchInputsKeepEveryProperty) {
    const auto files = corpus_files("entity_batch");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        EXPECT_EQ(fuzz_checks::check_entity_batch_input(file_bytes(file)), "") << file;
    }
}

// The first byte indexes the command table; a seed written for one command keeps naming it.
TEST(FuzzCorpusReplay, FirstByteIndexesTheCommandTable) {
    ASSERT_EQ(command_table().size(), 65u);
    EXPECT_EQ(command_table()[7].name, "capture_task");
    EXPECT_EQ(command_table()[11].name, "set_capacity");
    EXPECT_EQ(command_table()[64].name, "lan_entity_edit");
}

TEST(FuzzCorpusReplay, DeepNestingStopsAtTheBudget) {
    EXPECT_EQ(fuzz_checks::check_deep_nesting(), "");
}

// The position check itself: a column 0 only where no byte of the line was read.
TEST(FuzzCorpusReplay, PositionCheckRefusesImpossiblePositions) {
    using fuzz_checks::check_position_suffix;
    EXPECT_EQ(check_position_suffix("x at line 1 column 0", ""), "");
    EXPECT_EQ(check_position_suffix("x at line 2 column 0", "[\n"), "");
    EXPECT_NE(check_position_suffix("x at line 1 column 0", "[1"), "");
    EXPECT_NE(check_position_suffix("x at line 3 column 1", "[\n1"), "");
    EXPECT_NE(check_position_suffix("x at line 1 column 3", "[1"), "");
    EXPECT_NE(check_position_suffix("x", "[1"), "");
}

}  // namespace
