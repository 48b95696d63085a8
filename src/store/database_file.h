#pragma once
// Chooses the workspace database file of a profile directory.
#include <filesystem>

// "active-database.txt" may name a recovered copy ("recovered-" + hyphenated UUID + ".db",
// exactly 49 bytes after trimming white space) that exists as a regular file in the profile
// directory; every other case gives "tavrin.db". Never fails, writes nothing.
std::filesystem::path resolve_database_file(const std::filesystem::path& profile_directory);
