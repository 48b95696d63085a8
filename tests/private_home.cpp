/*
 * Gives a process its own temporary HOME tree and lets one variable be overridden for a scope.
 * Both classes change the process-wide environment, so the new values also reach children started
 * afterwards.
 */
#include "private_home.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace test_support {

PrivateHome::PrivateHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-home-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern names the real directory only once
    // this call has succeeded.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary HOME");
    path_ = pattern;
    const std::pair<const char*, std::filesystem::path> folders[] = {
        {"HOME", path_},
        {"XDG_CONFIG_HOME", path_ / ".config"},
        {"XDG_DATA_HOME", path_ / ".local/share"},
        {"XDG_STATE_HOME", path_ / ".local/state"},
        {"XDG_CACHE_HOME", path_ / ".cache"},
        {"XDG_RUNTIME_DIR", path_ / "runtime"},
    };
    for (const auto& [name, folder] : folders) {
        std::filesystem::create_directories(folder);
        ::setenv(name, folder.c_str(), 1);
    }
    // The runtime directory must be the user's alone, or GLib refuses it.
    std::filesystem::permissions(path_ / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

PrivateHome::~PrivateHome() {
    std::error_code ignored;
    // With an error_code, a failed removal is reported there and not thrown out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // An unset variable leaves saved_ empty, which the destructor tells apart from a variable set
    // to an empty text.
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
    if (saved_) {
        ::setenv(name_, saved_->c_str(), 1);
    } else {
        ::unsetenv(name_);
    }
}

}  // namespace test_support
