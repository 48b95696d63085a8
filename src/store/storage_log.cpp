#include "store/storage_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/private_files.h"
#include "platform/uuid.h"
#include "store/local_database.h"

namespace {

// The run of ASCII digits right after the first `marker`, or none when there is no such run.
std::optional<std::string> code_after(std::string_view text, std::string_view marker) {
    auto at = text.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(at + marker.size());
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    return std::string(rest.substr(0, digits));
}

// Only ASCII letters lower-case into the letters of "migration" (the two non-ASCII capitals
// with ASCII lower forms are the Kelvin and Angstrom signs), so ASCII lower-casing suffices.
bool mentions_migration(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower.find("migration") != std::string::npos;
}

nlohmann::json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

void write_all(int fd, const std::string& data) {
    std::size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string format_log_time(Instant at) {
    using namespace std::chrono;
    auto day = floor<days>(at);
    year_month_day date{day};
    hh_mm_ss<nanoseconds> time{at - day};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()));
    std::string out = buffer;
    long long nanos = time.subseconds().count();
    if (nanos != 0) {
        if (nanos % 1000000 == 0) {
            std::snprintf(buffer, sizeof buffer, ".%03lld", nanos / 1000000);
        } else if (nanos % 1000 == 0) {
            std::snprintf(buffer, sizeof buffer, ".%06lld", nanos / 1000);
        } else {
            std::snprintf(buffer, sizeof buffer, ".%09lld", nanos);
        }
        out += buffer;
    }
    out += "+00:00";
    return out;
}

std::string storage_error_line(std::string_view stage, std::optional<std::string_view> operation_id,
                               std::string_view error_text, Instant at) {
    auto sqlite_code = code_after(error_text, "(code: ");
    auto os_code = code_after(error_text, "(os error ");
    const char* category = sqlite_code                      ? "sqlite"
                           : os_code                        ? "filesystem"
                           : mentions_migration(error_text) ? "migration"
                                                            : "storage";
    std::optional<std::string> operation;
    if (operation_id) operation = canonical_uuid(*operation_id);

    nlohmann::json record = {
        {"at", format_log_time(at)},       {"category", category},
        {"event", "local_storage_error"},  {"operationId", text_or_null(operation)},
        {"osCode", text_or_null(os_code)}, {"sqliteCode", text_or_null(sqlite_code)},
        {"stage", std::string(stage)},
    };
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void log_storage_error(LocalDatabase& database, std::string_view stage,
                       std::optional<std::string_view> operation_id, std::string_view error_text) {
    std::string line;
    try {
        line = storage_error_line(stage, operation_id, error_text, current_time()) + "\n";
    } catch (...) {
        return;  // out of memory: nothing sensible can be logged
    }
    write_all(STDERR_FILENO, line);

    std::lock_guard guard(database.log_lock);
    // The file is appended to only inside a private directory of this user, and only when it is
    // a plain file of this user: a symbolic link or another user's file at its name is left
    // alone, and the failure is ignored like any other.
    auto directory = open_private_directory(database.log_file.parent_path());
    if (!directory) return;
    const int fd = ::openat(
        *directory, database.log_file.filename().c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    ::close(*directory);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        write_all(fd, line);
    ::close(fd);
}
