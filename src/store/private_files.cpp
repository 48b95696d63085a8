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

StoreResult<void> flush_file(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return store_failure(os_error_text(errno));
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return store_failure(os_error_text(error));
    }
    ::close(fd);
    return {};
}

StoreResult<void> flush_directory(const std::filesystem::path& directory) {
    if (auto error = sync_directory(directory)) return store_failure(os_error_text(error));
    return {};
}

PlacedFile placed_file(std::string path, const std::filesystem::path& directory) {
    PlacedFile placed{std::move(path), std::nullopt};
    if (auto flushed = flush_directory(directory); !flushed)
        placed.unflushed = flushed.error().text();
    return placed;
}

StoreResult<void> copy_private_file(const std::filesystem::path& source,
                                    const std::filesystem::path& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return store_failure(os_error_text(errno));
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return store_failure(os_error_text(error));
    }
    auto fail = [&](int error) {
        ::close(in);
        ::close(out);
        return store_failure(os_error_text(error));
    };
    if (::fchmod(out, 0600) != 0) return fail(errno);  // an existing file keeps no wider mode
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            done += w;
        }
    }
    if (::fsync(out) != 0) return fail(errno);
    ::close(in);
    if (::close(out) != 0) return store_failure(os_error_text(errno));
    return {};
}
