#include "e2e/large_workspace.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

#include "bench/driver_workspace.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The made files, removed with their directory when the process ends.
struct MadeFiles {
    fs::path dir = fs::temp_directory_path() / ("tavrin-large-" + std::to_string(::getpid()));
    std::map<int, fs::path> files;
    ~MadeFiles() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

MadeFiles& made() {
    static MadeFiles files;
    return files;
}

// The main-road driver's proportions: a tenth of a percent open today per year, one in a
// hundred planned ahead, one in fifty cancelled, one in twenty in the trash.
bench::WorkspaceShape shape_of(int tasks) {
    return {tasks, tasks / 365, tasks / 100, tasks / 50, tasks / 20};
}

}  // namespace

const fs::path& large_workspace_file(int tasks) {
    auto& files = made();
    auto found = files.files.find(tasks);
    if (found != files.files.end()) return found->second;
    const fs::path file = files.dir / std::to_string(tasks) / "tavrin.db";
    fs::create_directories(file.parent_path());
    std::string owner;
    const std::string error =
        bench::make_workspace_file(file, bench::workspace_today_utc(), shape_of(tasks), owner);
    if (!error.empty()) throw std::runtime_error("large workspace: " + error);
    return files.files.emplace(tasks, file).first->second;
}

std::function<void(TempHome&)> workspace_home(const fs::path& workspace) {
    return [workspace](TempHome& home) {
        const fs::path dir = home.app_data_directory();
        fs::create_directories(dir);
        for (fs::path at = dir; at != home.path(); at = at.parent_path())
            fs::permissions(at, fs::perms::owner_all);
        fs::copy_file(workspace, dir / "tavrin.db");
        fs::permissions(dir / "tavrin.db", fs::perms::owner_read | fs::perms::owner_write);
        home.set_time_zone("UTC");
    };
}

int settled_element_count(AppSession& app) {
    int last = -1;
    for (int same = 0, look = 0; same < 2 && look < 400; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int now = app.execute("return document.getElementsByTagName('*').length;").get<int>();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}

}  // namespace e2e
