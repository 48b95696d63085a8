#pragma once
// Walks and page benchmarks on a large workspace: the drivers' generated file (a year of one
// person's tasks, bench/driver_workspace.h), made once per process for each size, and a home
// whose local workspace is a copy of it.
#include <filesystem>
#include <functional>
#include <string>

#include "e2e/e2e_support.h"

namespace e2e {

// The file of a workspace of `tasks` tasks in the drivers' shape, made on first use in this
// process under a temporary directory removed at exit.
const std::filesystem::path& large_workspace_file(int tasks);

// A home whose local workspace is a copy of `workspace`, with the program in UTC so that its
// today is the workspace's.
std::function<void(TempHome&)> workspace_home(const std::filesystem::path& workspace);

// The page's element count once it has settled: the same on three looks 300 ms apart.
int settled_element_count(AppSession& app);

}  // namespace e2e
