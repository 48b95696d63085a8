#include "store/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/private_files.h"
#include "store/database.h"

StoreResult<void> make_private_directories(const std::filesystem::path& directory) {
    if (auto error = create_private_directories(directory))
        return store_failure(os_error_text(error));
    return {};
}

StoreResult<void> create_private_file(const std::filesystem::path& file, bool exclusive) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : 0);
    const int fd = ::open(file.c_str(), flags, 0600);
    if (fd < 0) return store_failure(os_error_text(errno));
    ::close(fd);
    return {};
}

StoreResult<void> write_private_file(const std::filesystem::path& file, std::string_view content) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return store_failure(os_error_text(errno));
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return store_failure(os_error_text(error));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return store_failure(os_error_text(error));
    }
    if (::close(fd) != 0) return store_failure(os_error_text(errno));
    return {};
}

StoreResult<void> flush_directory(const std::filesystem::path& directory) {
    if (auto error = sync_directory(directory)) return store_failure(os_error_text(error));
    return {};
}
