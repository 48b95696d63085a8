#pragma once
// A HOME of the test run's own: a fresh temporary directory named as HOME and as every XDG base
// directory for the whole process and its children, removed again at exit. The program finds
// its key file, pairing, database and logs through these variables, so no test reads or writes
// the files of the user who runs it.
#include <filesystem>
#include <optional>
#include <string>

namespace test_support {

class PrivateHome {
  public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Sets an environment variable for one scope and puts back what was there before.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

}  // namespace test_support
