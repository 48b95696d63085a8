#pragma once
// The include table of src/ (DESIGN.md, "Which folder may include which"), checked on the
// `#include "..."` lines of the sources: every folder includes only its own layer and the
// layers below it, the error type's header is allowed everywhere, and no two store feature
// folders include each other, directly or round a longer cycle.
#include <filesystem>
#include <string>
#include <vector>

namespace layering {

struct SourceFile {
    std::string path;  // relative to src/, with '/' separators: "store/trash/trash_rows.h"
    std::string text;
};

struct IncludeViolation {
    std::string file;     // relative to src/
    int line = 0;         // 1-based
    std::string include;  // the quoted path as written
    std::string reason;
};

// Every .h, .hpp and .cpp file under `src_root`, in path order.
std::vector<SourceFile> read_source_tree(const std::filesystem::path& src_root);

// The includes that go against the table, in file and line order; then those that close a
// cycle between two store feature folders.
std::vector<IncludeViolation> check_include_layers(const std::vector<SourceFile>& files);

// "src/<file>:<line>: #include \"<include>\": <reason>"
std::string describe(const IncludeViolation& violation);

}  // namespace layering
