#pragma once
// The listing of the "backups" directory beside the database file. It never opens the database,
// so it works while the database cannot be opened.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "payload/record.h"
#include "store/store_error.h"

struct BackupEntry {
    std::string name;  // the file name, as UTF-8 (ill-formed bytes become U+FFFD)
    std::string path;  // the backup directory joined with the name, converted the same way
    std::uint64_t bytes = 0;
    // Written with its members in this order.
    static const payload::RecordDesc& record_desc();
};

// The regular files (never symbolic links or directories) of "<database_dir>/backups" whose
// names end in ".db", in descending byte order of their names. No directory gives an empty
// list; a directory that cannot be read, or an entry that cannot be, fails with the
// operating-system error text.
StoreResult<std::vector<BackupEntry>> list_backups(const std::filesystem::path& database_dir);
