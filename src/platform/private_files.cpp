/*
 * Creates missing directories, opens one as a private directory, and flushes a directory to disk.
 * open_private_directory first creates the path, then checks and narrows what it opened through
 * the descriptor, which its caller must close. Failures come back as errno values in the generic
 * category.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace {

std::atomic<int> injected_sync_failure{0};  // an errno value; 0 when off

}  // namespace

std::error_code create_private_directories(const std::filesystem::path& dir) {
    // Walk up to the deepest existing ancestor, then create the missing levels top-down.
    std::vector<std::filesystem::path> missing;
    std::filesystem::path current = dir;
    while (!current.empty()) {
        struct stat info {};
        if (::stat(current.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
            break;
        }
        // Only ENOENT marks a level to create; any other failure, such as a denied search, ends
        // the walk.
        if (errno != ENOENT) return {errno, std::generic_category()};
        // With only /a present, /a/b/c collects /a/b/c and then /a/b, so the reversed loop below
        // makes /a/b first.
        missing.push_back(current);
        std::filesystem::path parent = current.parent_path();
        if (parent == current) break;
        current = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Another process may create the level after the stat, so EEXIST is accepted.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            return {errno, std::generic_category()};
        }
    }
    return {};
}

tl::expected<int, std::error_code> open_private_directory(const std::filesystem::path& dir) {
    if (auto error = create_private_directories(dir)) return tl::unexpected(error);
    // O_NOFOLLOW covers the last component only; links higher up are still followed.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(std::error_code(errno, std::generic_category()));
    auto fail = [fd](int error) {
        ::close(fd);
        return tl::unexpected(std::error_code(error, std::generic_category()));
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(errno);
    // Another user's directory is never written into: it could swap what lies inside.
    if (info.st_uid != ::geteuid()) return fail(EPERM);
    // Mode 0755 masked with 077 leaves 055, so it is narrowed; 0700 leaves 0 and needs no change.
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) return fail(errno);
    return fd;
}

void fail_directory_sync_for_tests(std::error_code error) {
    injected_sync_failure.store(error ? error.value() : 0);
}

std::error_code sync_directory(const std::filesystem::path& dir) {
    if (const int injected = injected_sync_failure.load())
        return {injected, std::generic_category()};
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {errno, std::generic_category()};
    std::error_code result;
    if (::fsync(fd) != 0) result = {errno, std::generic_category()};
    ::close(fd);
    return result;
}
