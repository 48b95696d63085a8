#include "store/backup_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "store/database.h"
#include "store/text_chars.h"

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

const payload::RecordDesc& BackupEntry::record_desc() {
    static const payload::FieldDesc fields[] = {payload::field<&BackupEntry::name>("name"),
                                                payload::field<&BackupEntry::path>("path"),
                                                payload::field<&BackupEntry::bytes>("bytes")};
    static const payload::RecordDesc desc = payload::closed_record("BackupEntry", fields);
    return desc;
}

StoreResult<std::vector<BackupEntry>> list_backups(const std::filesystem::path& database_dir) {
    const std::filesystem::path backups = database_dir / "backups";
    struct stat info {};
    if (::stat(backups.c_str(), &info) != 0) return std::vector<BackupEntry>{};

    std::unique_ptr<DIR, DirCloser> dir(::opendir(backups.c_str()));
    if (!dir) return store_failure(os_error_text(errno));

    std::vector<BackupEntry> entries;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return store_failure(os_error_text(errno));
            break;
        }
        std::string name = to_valid_utf8(entry->d_name);
        if (name == "." || name == "..") continue;
        if (!name.ends_with(".db")) continue;
        // lstat, so that a symbolic link is never taken for the file it names.
        struct stat entry_info {};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &entry_info, AT_SYMLINK_NOFOLLOW) != 0) {
            return store_failure(os_error_text(errno));
        }
        if (!S_ISREG(entry_info.st_mode)) continue;
        entries.push_back({name, to_valid_utf8((backups / entry->d_name).native()),
                           static_cast<std::uint64_t>(entry_info.st_size)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const BackupEntry& a, const BackupEntry& b) { return a.name > b.name; });
    return entries;
}
