#pragma once
// One device's side of the sync tests: a real workspace database in a temporary directory, held
// as the process's shared database cell the sync pass takes, and the protected pairing file
// beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "accounts/account_files.h"
#include "lan_sync/sync_pass.h"
#include "store/json_values.h"
#include "store/local_database.h"
#include "store/open_database.h"
#include "store/store_fixture.h"

namespace sync_test {

inline const std::string kToken = "token-0123456789abcdefghijklmnop";

// `pairing` protected into `file`, as the sign-in leaves it.
inline void write_pairing_file(const std::filesystem::path& file, const Pairing& pairing) {
    auto blob = protect_account_secret(pairing_text(pairing));
    ASSERT_TRUE(blob) << blob.error();
    ASSERT_TRUE(save_account_file(file, *blob));
}

class SyncWorkspace {
  public:
    SyncWorkspace() {
        auto opened = open_local_database(dir_ / "tavrin.db");
        EXPECT_TRUE(opened) << opened.error().text();
        if (!opened) return;
        local_.database_file = dir_ / "tavrin.db";
        local_.log_file = dir_ / "logs" / "storage-errors.jsonl";
        local_.open = std::make_shared<OpenDatabase>(std::move(*opened));
        local_.opened = true;
    }

    OpenDatabase& db() { return *local_.open; }
    LocalDatabase& local() { return local_; }
    const std::filesystem::path& directory() const { return dir_.path(); }
    std::filesystem::path pairing_file() const { return dir_ / "lan-sync.dpapi"; }

    void pair(const Pairing& pairing) { write_pairing_file(pairing_file(), pairing); }

    // One pass: its status as compact JSON, or "ERR:" and its text.
    std::string pass(std::chrono::milliseconds time_limit = kSyncTimeLimit) {
        auto outcome = run_lan_sync_round(local_, pairing_file(), time_limit);
        return outcome ? compact_json(*outcome) : "ERR:" + outcome.error();
    }

    // SQL text with "$OWNER" standing for the owner id.
    void sql(const std::string& text) {
        EXPECT_EQ(store_test::exec(*db().pool, with_owner(text)), "") << text;
    }
    std::string text(const std::string& query) {
        return store_test::query_text(*db().pool, with_owner(query));
    }
    std::int64_t number(const std::string& query) {
        return store_test::query_integer(*db().pool, with_owner(query));
    }
    std::string row(const std::string& query) {
        return store_test::first_row_values(*db().pool, with_owner(query));
    }

  private:
    std::string with_owner(std::string text) const {
        for (auto at = text.find("$OWNER"); at != std::string::npos; at = text.find("$OWNER")) {
            text.replace(at, 6, local_.open->owner_id);
        }
        return text;
    }

    store_test::TempDir dir_;
    LocalDatabase local_;
};

}  // namespace sync_test
