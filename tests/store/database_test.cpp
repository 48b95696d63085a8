// The shared connection: arrival order, the waiting bound, transactions, idle and age limits.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "store/store_fixture.h"

using namespace store_test;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<Database> open_with(const std::filesystem::path& file,
                                    void (*adjust)(DatabaseOptions&)) {
    DatabaseOptions options;
    options.file = file;
    adjust(options);
    auto database = Database::open(options);
    EXPECT_TRUE(database) << database.error().text();
    return database ? *database : nullptr;
}

void wait_for_waiters(Database& db, std::size_t count) {
    while (db.waiting() < count) std::this_thread::sleep_for(1ms);
}

TEST(DatabaseQueue, WaitersGetTheConnectionInArrivalOrder) {
    TempDir dir;
    auto db = open_database(dir / "q.db");
    std::vector<int> order;
    std::vector<std::thread> threads;
    {
        auto holder = db->acquire();
        ASSERT_TRUE(holder);
        for (int i = 0; i < 5; ++i) {
            threads.emplace_back([&, i] {
                auto lease = db->acquire();
                ASSERT_TRUE(lease) << lease.error().text();
                order.push_back(i);  // only the holder runs here
            });
            wait_for_waiters(*db, static_cast<std::size_t>(i) + 1);
        }
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(DatabaseQueue, AWaiterGivesUpAfterTheBound) {
    TempDir dir;
    auto db = open_with(dir / "q.db", [](DatabaseOptions& o) { o.acquire_timeout = 100ms; });
    auto holder = db->acquire();
    ASSERT_TRUE(holder);
    std::string text;
    std::thread waiter([&] {
        auto lease = db->acquire();
        text = lease ? "granted" : lease.error().text();
    });
    waiter.join();
    EXPECT_NE(text, "granted");
    EXPECT_NE(text.find("timed out"), std::string::npos) << text;
    EXPECT_EQ(text.find("(code: "), std::string::npos);
    EXPECT_EQ(text.find("(os error "), std::string::npos);
    EXPECT_EQ(db->waiting(), 0u);
}

TEST(DatabaseQueue, AFailingJobRollsBackItsEarlierWrites) {
    TempDir dir;
    const auto file = dir / "t.db";
    make_database_at_version(file, 4);
    auto db = open_database(file);
    ASSERT_EQ(exec(*db,
                   "INSERT INTO local_profile VALUES (1, 'o', 'd');"
                   "INSERT INTO tasks (id, owner_id, title, source, created_at) "
                   "VALUES ('t1', 'o', 'A', 'temporary', '2024');"
                   "INSERT INTO domain_events VALUES ('e0', 'o', 't1', 'task_captured', '', '{}')"),
              "");
    auto result = in_transaction(*db, [](Connection& c) -> StoreResult<void> {
        for (const char* id : {"e1", "e0"}) {
            auto insert = c.prepare(
                "INSERT INTO domain_events VALUES (?, 'o', 't1', 'task_captured', '', '{}')");
            if (!insert) return tl::unexpected(insert.error());
            if (auto done = insert->bind(1, id).run(); !done) return done;
        }
        return {};
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(
        result.error().text(),
        "error returned from database: (code: 1555) UNIQUE constraint failed: domain_events.id");
    EXPECT_EQ(query_integer(*db, "SELECT count(*) FROM domain_events"), 1);
}

TEST(DatabaseQueue, OneRowReadsAndClosedDatabases) {
    TempDir dir;
    auto db = open_database(dir / "r.db");
    {
        auto c = db->acquire();
        ASSERT_TRUE(c);
        auto none = c->prepare("SELECT 1 WHERE 0");
        ASSERT_TRUE(none);
        auto row = none->step_one();
        ASSERT_FALSE(row);
        EXPECT_EQ(row.error().text(),
                  "no rows returned by a query that expected to return at least one row");
        auto bad = c->prepare("SELEC 1");
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().text(),
                  "error returned from database: (code: 1) near \"SELEC\": syntax error");
    }
    db->close();
    auto after = db->acquire();
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().text().find("(code: "), std::string::npos);
}

TEST(DatabaseQueue, IdleAndOldConnectionsCloseAndReopenWithTheSameSettings) {
    TempDir dir;
    auto idle = open_with(dir / "i.db", [](DatabaseOptions& o) { o.idle_timeout = 50ms; });
    EXPECT_TRUE(idle->connected());
    for (int i = 0; i < 200 && idle->connected(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(idle->connected());
    EXPECT_EQ(query_text(*idle, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_integer(*idle, "PRAGMA foreign_keys"), 1);

    auto old = open_with(dir / "o.db", [](DatabaseOptions& o) { o.max_age = 50ms; });
    {
        auto lease = old->acquire();
        ASSERT_TRUE(lease);
        std::this_thread::sleep_for(80ms);
        EXPECT_TRUE(old->connected());  // never taken away from its holder
    }
    EXPECT_FALSE(old->connected());
    EXPECT_EQ(query_integer(*old, "PRAGMA synchronous"), 2);
}

TEST(DatabaseQueue, StatementCacheKeepsWorkingBeyondItsSize) {
    TempDir dir;
    auto db = open_with(dir / "c.db", [](DatabaseOptions& o) { o.statement_cache_size = 3; });
    auto c = db->acquire();
    ASSERT_TRUE(c);
    for (int round = 0; round < 2; ++round) {
        // A statement in use while the cache drops others beyond its size stays usable.
        auto held = c->prepare("SELECT ? AS held");
        ASSERT_TRUE(held);
        held->bind(1, round);
        for (int i = 0; i < 10; ++i) {
            auto s = c->prepare("SELECT " + std::to_string(i) + " AS value");
            ASSERT_TRUE(s);
            ASSERT_TRUE(s->step_one());
            EXPECT_EQ(s->integer("value").value_or(-1), i);
        }
        ASSERT_TRUE(held->step_one());
        EXPECT_EQ(held->integer("held").value_or(-1), round);
    }
    // The same text prepared twice at once gives two working statements.
    auto a = c->prepare("SELECT ? AS v");
    auto b = c->prepare("SELECT ? AS v");
    ASSERT_TRUE(a && b);
    a->bind(1, 1);
    b->bind(1, 2);
    ASSERT_TRUE(a->step_one() && b->step_one());
    EXPECT_EQ(a->integer("v").value_or(0) + 10 * b->integer("v").value_or(0), 21);
}

// Bytes SQLite's page cache holds, read at the start of a job.
int cache_bytes(Database& db) {
    auto c = db.acquire();
    EXPECT_TRUE(c);
    int used = 0;
    int most = 0;
    sqlite3_db_status(c->raw(), SQLITE_DBSTATUS_CACHE_USED, &used, &most, 0);
    return used;
}

// A cache of 64 pages under a table of about 400 (a row a page): a large write keeps its pages,
// a job that reads the table through leaves the cache empty, and jobs that read fewer pages
// than a quarter of the cache leave what they read.
TEST(DatabaseQueue, AJobThatReadsAQuarterOfTheCacheOrMoreLeavesItEmpty) {
    TempDir dir;
    auto db = open_with(dir / "p.db", [](DatabaseOptions& o) { o.cache_kib = 256; });
    {
        auto c = db->acquire();
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->execute("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB NOT NULL)"));
        ASSERT_TRUE(c->execute("BEGIN"));
        for (int i = 0; i < 400; ++i) {
            auto insert = c->prepare("INSERT INTO t(v) VALUES (zeroblob(3000))");
            ASSERT_TRUE(insert && insert->run());
        }
        ASSERT_TRUE(c->execute("COMMIT"));
    }
    const int after_write = cache_bytes(*db);
    EXPECT_GT(after_write, 32 * 4096);

    const auto sum_of = [&](std::string_view sql) {
        auto c = db->acquire();
        EXPECT_TRUE(c);
        auto read = c->prepare(sql);
        EXPECT_TRUE(read && read->step_one());
        return read->integer("n").value_or(-1);
    };
    EXPECT_EQ(sum_of("SELECT sum(length(v)) AS n FROM t"), 400 * 3000);
    EXPECT_LT(cache_bytes(*db), 8 * 4096);

    EXPECT_EQ(sum_of("SELECT length(v) AS n FROM t WHERE id = 7"), 3000);
    EXPECT_GT(cache_bytes(*db), 0);
    EXPECT_EQ(sum_of("SELECT count(*) AS n FROM t WHERE id < 12"), 11);
    EXPECT_GT(cache_bytes(*db), 8 * 4096);
}

// BEGIN, COMMIT and ROLLBACK run from the connection's statement cache: a COMMIT that fails
// answers SQLite's text, leaves the transaction to its rollback, and the next transactions
// commit with the same statements.
TEST(DatabaseQueue, AFailedCommitIsRolledBackAndLaterTransactionsCommit) {
    TempDir dir;
    auto db = open_database(dir / "k.db");
    ASSERT_EQ(exec(*db,
                   "CREATE TABLE parent(id TEXT PRIMARY KEY);"
                   "CREATE TABLE child(id TEXT PRIMARY KEY, parent_id TEXT REFERENCES parent(id) "
                   "DEFERRABLE INITIALLY DEFERRED)"),
              "");
    auto insert_child = [&](const char* parent) {
        return in_transaction(*db, [&](Connection& c) {
            return run_statement(c, "INSERT INTO child(id, parent_id) VALUES (?, ?)", parent,
                                 parent);
        });
    };
    for (int round = 0; round < 2; ++round) {
        auto refused = insert_child("missing");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text(),
                  "error returned from database: (code: 787) FOREIGN KEY constraint failed");
        EXPECT_EQ(query_integer(*db, "SELECT count(*) FROM child"), 0);
    }
    ASSERT_EQ(exec(*db, "INSERT INTO parent(id) VALUES ('p')"), "");
    ASSERT_TRUE(insert_child("p"));
    auto read = in_read_transaction(*db, [](Connection& c) {
        return query_flag(c, "SELECT EXISTS(SELECT 1 FROM child WHERE id='p')");
    });
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read);
    EXPECT_EQ(query_integer(*db, "SELECT count(*) FROM child"), 1);
}

}  // namespace
