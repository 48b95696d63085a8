#include "store/database_handle.h"

#include "store/local_database.h"
#include "store/storage_log.h"

std::string_view open_failure_sentence(std::string_view open_error_text) {
    return open_error_text.starts_with("DATABASE_CORRUPT") ? database_corrupt_sentence
                                                           : database_open_failed_sentence;
}

namespace {

// The open step, with a throw (the random source behind the profile ids, memory) taken as its
// failure text: the opener must always hand the permit on, or every later request would wait
// for it forever.
StoreResult<OpenDatabase> open_guarded(const std::filesystem::path& file) {
    try {
        return open_local_database(file);
    } catch (const std::exception& error) {
        return store_failure(error.what());
    } catch (...) {
        return store_failure("the open step failed");
    }
}

}  // namespace

StoreResult<OpenDatabase*> database_handle(LocalDatabase& database,
                                           std::optional<std::string_view> operation_id) {
    if (database.opened.load(std::memory_order_acquire)) return database.open.get();

    std::unique_lock lock(database.open_lock);
    const std::uint64_t ticket = database.next_open_ticket++;
    database.open_turn.wait(lock, [&] {
        return database.opened.load(std::memory_order_relaxed) ||
               database.serving_open_ticket == ticket;
    });
    if (database.opened.load(std::memory_order_relaxed)) return database.open.get();
    lock.unlock();

    auto opened = open_guarded(database.database_file);

    lock.lock();
    ++database.serving_open_ticket;
    if (opened) {
        database.open = std::make_shared<OpenDatabase>(std::move(*opened));
        database.opened.store(true, std::memory_order_release);
        database.open_turn.notify_all();
        return database.open.get();
    }
    database.open_turn.notify_all();
    lock.unlock();
    // The permit is given back first, so the next waiter may already be opening.
    log_storage_error(database, "open", operation_id, opened.error().text());
    return store_failure(std::string(open_failure_sentence(opened.error().text())));
}
