// The include table of src/, checked on the tree itself and on probe files that break it.
#include "layering/include_layers.h"

#include <gtest/gtest.h>

namespace {

using layering::check_include_layers;
using layering::describe;
using layering::SourceFile;

// Runs the check and turns the violations into text in the order they were found, so a test
// compares paths, lines and reasons at once.
std::vector<std::string> described(const std::vector<SourceFile>& files) {
    std::vector<std::string> lines;
    for (const auto& violation : check_include_layers(files)) lines.push_back(describe(violation));
    return lines;
}

// TAVRIN_SOURCE_DIR has to be defined by the build as the directory that holds src/.
std::vector<SourceFile> tree() {
    return layering::read_source_tree(std::filesystem::path(TAVRIN_SOURCE_DIR) / "src");
}

TEST(IncludeLayers, TheTreeKeepsTheTable) {
    const auto files = tree();
    // A wrong or nearly empty directory would yield no violations and pass; the minimum count
    // stops the test before that.
    ASSERT_GT(files.size(), 100u);
    // One joined string makes a failure print the whole list of violations rather than a count.
    std::string report;
    for (const auto& line : described(files)) report += line + "\n";
    EXPECT_EQ(report, "");
}

TEST(IncludeLayers, AStoreFeatureIncludingAppIsNamedByFileAndLine) {
    auto files = tree();
    files.push_back({"store/trash/probe.cpp",
                     "#include \"store/trash/trash_rows.h\"\n\n#include \"app/app_state.h\"\n"});
    EXPECT_EQ(described(files),
              std::vector<std::string>{
                  "src/store/trash/probe.cpp:3: #include \"app/app_state.h\": a store feature "
                  "includes the core, payload/ and time/, never app/ or shell/"});
}

// A row gives an including file, its one include and whether the table allows it. The reason isn't
// compared, just whether there is a violation.
TEST(IncludeLayers, EachLayerIncludesOnlyWhatIsBelowIt) {
    struct Case {
        std::string file, include;
        bool allowed;
    };
    const std::vector<Case> cases = {
        // The error type's header, in the store or in a folder of its own, goes everywhere.
        {"platform/p.cpp", "store/store_error.h", true},
        {"time/t.h", "store/store_error.h", true},
        {"payload/p.h", "error/store_error.h", true},
        {"shell/s.cpp", "store/store_error.h", true},
        {"store/store_error.h", "store/database.h", false},
        {"platform/p.cpp", "runtime/clock.h", true},
        {"runtime/r.cpp", "time/instant.h", false},
        {"time/t.cpp", "payload/payload.h", false},
        {"time/t.cpp", "store/validation.h", false},
        {"payload/p.cpp", "time/instant.h", true},
        {"payload/p.cpp", "store/database.h", false},
        {"store/database.cpp", "payload/utf8.h", true},
        {"store/database.cpp", "store/planning/capture.h", false},
        {"store/database.cpp", "app/app_state.h", false},
        {"store/planning/p.cpp", "store/trash/trash_rows.h", true},
        {"store/planning/p.cpp", "shell/shell.h", false},
        {"store/planning/p.cpp", "lan_sync/sync_payloads.h", false},
        {"shell/s.cpp", "platform/paths.h", true},
        {"shell/s.cpp", "store/database.h", false},
        {"shell/s.cpp", "payload/utf8.h", true},
        {"shell/s.cpp", "store/planning/capture.h", false},
        {"shell/s.cpp", "app/dispatcher.h", false},
        {"app/a.cpp", "store/planning/capture.h", true},
        {"lan_sync/l.cpp", "app/app_state.h", true},
        {"app/a.cpp", "shell/shell.h", true},
        {"main.cpp", "app/run.h", true},
        {"app/a.cpp", "main.cpp", false},
        {"tools/x.cpp", "app/run.h", false},
    };
    for (const auto& c : cases) {
        // The file is checked alone, so store/planning -> store/trash is a single edge with no way
        // back and can't be reported as a cycle.
        const auto found = check_include_layers({{c.file, "#include \"" + c.include + "\"\n"}});
        EXPECT_EQ(found.empty(), c.allowed) << c.file << " -> " << c.include;
    }
}

TEST(IncludeLayers, ACycleBetweenFeatureFoldersIsNamed) {
    // Cycles are found between folders, not files: one.cpp starts the ring and three.h closes it
    // through one.h, which isn't in the list. The include of store/d has no way back and must stay
    // out of the report. The three results follow the sorted folder names a, b, c.
    const std::vector<SourceFile> files = {
        {"store/a/one.cpp", "#include \"store/b/two.h\"\n"},
        {"store/b/two.h", "#pragma once\n#include \"store/c/three.h\"\n"},
        {"store/c/three.h", "#pragma once\n\n#include \"store/a/one.h\"\n"},
        {"store/c/free.h", "#include \"store/d/four.h\"\n"},
    };
    EXPECT_EQ(described(files),
              (std::vector<std::string>{
                  "src/store/a/one.cpp:1: #include \"store/b/two.h\": closes a cycle between "
                  "feature folders: store/a -> store/b -> store/c -> store/a",
                  "src/store/b/two.h:2: #include \"store/c/three.h\": closes a cycle between "
                  "feature folders: store/b -> store/c -> store/a -> store/b",
                  "src/store/c/three.h:3: #include \"store/a/one.h\": closes a cycle between "
                  "feature folders: store/c -> store/a -> store/b -> store/c",
              }));
}

}  // namespace
