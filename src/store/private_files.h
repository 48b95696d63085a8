#pragma once
// File-system steps of the store with store error texts ("... (os error <errno>)"). Directories
// the store creates get mode 0700 (platform/private_files.h), files mode 0600.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/store_error.h"

// Creates `directory` and every missing ancestor with mode 0700.
StoreResult<void> make_private_directories(const std::filesystem::path& directory);

// Creates `file` empty with mode 0600. With `exclusive`, an existing file fails; without, an
// existing file is left as it is.
StoreResult<void> create_private_file(const std::filesystem::path& file, bool exclusive);

// Writes `content` into a new or emptied file with mode 0600, flushed to disk, then closed.
StoreResult<void> write_private_file(const std::filesystem::path& file, std::string_view content);

// Flushes the bytes of an existing file to disk (for files that another writer wrote).
StoreResult<void> flush_file(const std::filesystem::path& file);

// Flushes a directory's entries (after a rename) to disk.
StoreResult<void> flush_directory(const std::filesystem::path& directory);

// A file that a rename has put in place. Once the rename has succeeded the file is there, so the
// answer is success; `unflushed` holds the failure of the directory flush that followed (a crash
// before the system writes the directory could still undo the rename), for the caller's log.
struct PlacedFile {
    std::string path;
    std::optional<std::string> unflushed;
};

// The placed file at `path`, with the outcome of flushing `directory` after its rename.
PlacedFile placed_file(std::string path, const std::filesystem::path& directory);

// Copies the bytes of `source` into `target`, created (or emptied) with mode 0600 and flushed.
StoreResult<void> copy_private_file(const std::filesystem::path& source,
                                    const std::filesystem::path& target);
