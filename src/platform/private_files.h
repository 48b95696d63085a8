#pragma once
// Creating the user's own directories and files: directories 0700, files 0600, so that nothing
// the program writes is readable by other local users.
#include <filesystem>
#include <system_error>
#include <tl/expected.hpp>

// Creates `dir` and every missing ancestor with mode 0700. Existing directories are left as they
// are. Returns the first failure (a non-directory in the way included), or no error.
std::error_code create_private_directories(const std::filesystem::path& dir);

// Makes `dir` (and any missing ancestor) exist as a private directory of this user: created with
// mode 0700, or, when it already exists, checked to be a real directory (not a symbolic link)
// owned by this user and narrowed to 0700 if it allows more. Answers an open descriptor of it
// (O_DIRECTORY, close-on-exec) for opening files inside with openat, or the failure.
tl::expected<int, std::error_code> open_private_directory(const std::filesystem::path& dir);

// fsyncs the directory itself, so that a rename or a new entry inside it survives a crash.
std::error_code sync_directory(const std::filesystem::path& dir);

// Test seam: while `error` is set, sync_directory answers it without flushing anything; an empty
// code turns it off. Only tests call this: the product always flushes.
void fail_directory_sync_for_tests(std::error_code error);
