/*
 * Maps a source path to a layer by its leading folders, pulls the quoted includes out of a file's
 * text line by line, and asks a fixed table whether the including layer may use the included one.
 * Includes from one store feature folder to another pass that table and are gathered into a graph
 * of folders instead. Once all files are read, a second pass looks for a way back along each edge
 * of that graph, so the graph must be complete before the search starts. Only the tree reader
 * touches the disk; the check itself works on paths and texts, which lets a caller pass in
 * invented files.
 */
#include "layering/include_layers.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace layering {
namespace {

// The layers of DESIGN.md from the bottom up. The application layer holds app/ with the service
// clients and the appearance file. The shell knows no database and no feature; the run step of
// app/ drives it through its hooks, so it sits below app/ (it reads texts with payload/).
enum class Layer {
    // refusal() compares layers by equality and never by order, so placing a new enumerator here
    // grants nothing. It also needs a folder in place_of() and a case in refusal().
    error,          // the error type: store/store_error.h, or a folder error/ of its own
    platform,       // platform/ and runtime/
    time,           // time/
    payload,        // payload/
    store_core,     // store/ itself
    store_feature,  // store/<feature>/
    shell,          // shell/
    app,            // app/, accounts/, lan_sync/, ai_gateway/, theme_preferences/
    entry,          // main.cpp
    unknown,
};

// A default Place is unknown, which is what place_of() returns for a path outside the table.
struct Place {
    Layer layer = Layer::unknown;
    std::string feature;  // for store_feature: the folder name
};

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::stringstream in(path);
    std::string part;
    while (std::getline(in, part, '/')) parts.push_back(part);
    return parts;
}

Place place_of(const std::string& path) {
    // The two whole-path matches come before the folder rules: by its folder the error header
    // would land in store_core, and main.cpp, having no folder, would end as unknown.
    if (path == "store/store_error.h") return {Layer::error, {}};
    if (path == "main.cpp") return {Layer::entry, {}};
    const auto parts = components(path);
    if (parts.size() < 2) return {};
    const std::string& top = parts[0];
    if (top == "error") return {Layer::error, {}};
    if (top == "platform" || top == "runtime") return {Layer::platform, {}};
    if (top == "time") return {Layer::time, {}};
    if (top == "payload") return {Layer::payload, {}};
    if (top == "store") {
        // Two parts mean a file directly in store/, so "store/database.h" is core. With three or
        // more, the second part names the feature: "store/trash/trash_rows.h" gives "trash", and
        // deeper folders still belong to it.
        if (parts.size() == 2) return {Layer::store_core, {}};
        return {Layer::store_feature, parts[1]};
    }
    if (top == "shell") return {Layer::shell, {}};
    if (top == "app" || top == "accounts" || top == "lan_sync" || top == "ai_gateway" ||
        top == "theme_preferences") {
        return {Layer::app, {}};
    }
    return {};
}

// Why `from` may not include `to`, or nothing when it may.
std::optional<std::string> refusal(Layer from, Layer to) {
    // The order of these three tests matters. The error type is open even to a file in no known
    // folder, the entry may include anything, and for the remaining layers an unknown target is
    // refused before the switch, so the cases below needn't think of it.
    if (to == Layer::error) return std::nullopt;
    if (from == Layer::entry) return std::nullopt;
    if (to == Layer::unknown) return "the included file is in no folder of the layer table";
    auto allowed = [&](std::initializer_list<Layer> layers) {
        return std::find(layers.begin(), layers.end(), to) != layers.end();
    };
    switch (from) {
        case Layer::error:
            return std::optional<std::string>("the error type needs nothing of the project");
        case Layer::platform:
            if (allowed({Layer::platform})) return std::nullopt;
            return "platform/ and runtime/ include nothing of the project above them";
        case Layer::time:
            if (allowed({Layer::platform, Layer::time})) return std::nullopt;
            return "time/ knows no database and sits below payload/";
        case Layer::payload:
            if (allowed({Layer::platform, Layer::time, Layer::payload})) return std::nullopt;
            return "payload/ knows no database";
        case Layer::store_core:
            if (allowed({Layer::platform, Layer::time, Layer::payload, Layer::store_core})) {
                return std::nullopt;
            }
            return "the store core includes no feature folder, no command and no shell";
        case Layer::store_feature:
            // Another feature folder is accepted here whatever its name; whether the two depend on
            // each other in a circle is settled later in check_include_layers().
            if (allowed({Layer::platform, Layer::time, Layer::payload, Layer::store_core,
                         Layer::store_feature})) {
                return std::nullopt;
            }
            return "a store feature includes the core, payload/ and time/, never app/ or shell/";
        case Layer::shell:
            if (allowed({Layer::platform, Layer::time, Layer::payload, Layer::shell})) {
                return std::nullopt;
            }
            return "shell/ knows no database and no feature";
        case Layer::app:
            if (to != Layer::entry) return std::nullopt;
            return "nothing includes the process entry";
        case Layer::entry:
        case Layer::unknown:
            break;
    }
    return "the including file is in no folder of the layer table";
}

struct Include {
    int line = 0;
    std::string path;
};

std::vector<Include> quoted_includes(const std::string& text) {
    // The match is anchored at the line start, so an include behind // is not taken, nor is one in
    // angle brackets. Conditional compilation is not evaluated: an include under any #if counts.
    // The match ends at the closing quote, so a carriage return left by the binary read does no
    // harm.
    static const std::regex pattern(R"re(^\s*#\s*include\s*"([^"]+)")re");
        std::vector<Include>
            includes;
    std::stringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::smatch match;
        if (std::regex_search(line, match, pattern)) includes.push_back({number, match[1]});
    }
    return includes;
}

struct Edge {
    std::string file;
    int line = 0;
    std::string include;
};

// A path of feature folders from `start` to `goal`, when there is one.
std::optional<std::vector<std::string>> feature_path(
    const std::map<std::string, std::map<std::string, Edge>>& graph, const std::string& start,
    const std::string& goal) {
    // Depth-first search. `trail` holds the folders from the start to the current one and is left
    // standing when the goal is met. `seen` is never undone on the way back, so a folder is
    // expanded at most once and the walk ends even in a cyclic graph.
    std::set<std::string> seen;
    std::vector<std::string> trail;
    std::function<bool(const std::string&)> walk = [&](const std::string& at) {
        trail.push_back(at);
        if (at == goal) return true;
        if (seen.insert(at).second) {
            auto found = graph.find(at);
            if (found != graph.end()) {
                for (const auto& [next, edge] : found->second) {
                    if (walk(next)) return true;
                }
            }
        }
        trail.pop_back();
        return false;
    };
    if (walk(start)) return trail;
    return std::nullopt;
}

}  // namespace

std::vector<SourceFile> read_source_tree(const std::filesystem::path& src_root) {
    std::vector<SourceFile> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src_root)) {
        if (!entry.is_regular_file()) continue;
        const auto extension = entry.path().extension();
        if (extension != ".h" && extension != ".hpp" && extension != ".cpp") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // generic_string() gives '/' on every platform, the separator components() splits on.
        files.push_back({entry.path().lexically_relative(src_root).generic_string(), text.str()});
    }
    // Directory iteration has no specified order; sorting keeps the reports, and the include
    // chosen for a graph edge, the same from run to run.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    return files;
}

std::vector<IncludeViolation> check_include_layers(const std::vector<SourceFile>& files) {
    std::vector<IncludeViolation> violations;
    std::map<std::string, std::map<std::string, Edge>> features;  // from -> to -> first include
    for (const auto& file : files) {
        const Place from = place_of(file.path);
        for (const auto& include : quoted_includes(file.text)) {
            const Place to = place_of(include.path);
            if (auto why = refusal(from.layer, to.layer)) {
                violations.push_back({file.path, include.line, include.path, *why});
                continue;
            }
            // Includes within one feature are left out, or a folder would count as a cycle with
            // itself.
            if (from.layer == Layer::store_feature && to.layer == Layer::store_feature &&
                from.feature != to.feature) {
                // try_emplace keeps the edge already there, so a cycle is reported at the first
                // include that links the two folders.
                features[from.feature].try_emplace(to.feature,
                                                   Edge{file.path, include.line, include.path});
            }
        }
    }
    for (const auto& [from, targets] : features) {
        for (const auto& [to, edge] : targets) {
            // The edge from -> to closes a cycle when `to` leads back to `from`. For edge a -> b
            // with b -> c -> a, the path is b, c, a and the text becomes "store/a -> store/b ->
            // store/c -> store/a". The other two edges get reports of their own.
            auto back = feature_path(features, to, from);
            if (!back) continue;
            std::string cycle = "store/" + from;
            for (const auto& folder : *back) cycle += " -> store/" + folder;
            violations.push_back({edge.file, edge.line, edge.include,
                                  "closes a cycle between feature folders: " + cycle});
        }
    }
    return violations;
}

std::string describe(const IncludeViolation& violation) {
    return "src/" + violation.file + ":" + std::to_string(violation.line) + ": #include \"" +
           violation.include + "\": " + violation.reason;
}

}  // namespace layering
