// Failed opens (text, user sentence and log category) and the shared handle.
// The replaceable random method is the one way to make the random source fail in a test.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "store/database_handle.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "store/local_database.h"
#include "store/store_fixture.h"

using namespace store_test;

namespace {

std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<nlohmann::json> log_lines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

void write_file(const std::filesystem::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary);
    out << content;
}

struct Workspace {
    TempDir dir;
    LocalDatabase state;
    Workspace() {
        state.database_file = dir / "profile/tavrin.db";
        state.log_file = dir / "logs/storage-errors.jsonl";
        std::filesystem::create_directories(dir / "profile");
    }
    std::filesystem::path file() const { return state.database_file; }
};

// A database written by the program, closed, then 300 bytes of the tasks table's root page
// overwritten from its page header on.
void damage_tasks_page(const std::filesystem::path& file) {
    auto opened = open_local_database(file);
    ASSERT_TRUE(opened) << opened.error().text();
    Database& db = *opened->pool;
    ASSERT_EQ(
        exec(db,
             "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 40) "
             "INSERT INTO tasks (id, owner_id, title, source, created_at) SELECT 'task-' || x, "
             "(SELECT owner_id FROM local_profile), 'title ' || x, 'temporary', '2024' FROM n"),
        "");
    const auto root = query_integer(db, "SELECT rootpage FROM sqlite_master WHERE name = 'tasks'");
    const auto page_size = query_integer(db, "PRAGMA page_size");
    db.close();
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp((root - 1) * page_size + 8);
    out << std::string(300, '\xA5');
}

TEST(FailedOpen, EachFixtureGivesItsTextSentenceAndLogCategory) {
    const std::string corrupt(database_corrupt_sentence), failed(database_open_failed_sentence);
    struct Case {
        const char* name;
        std::function<void(Workspace&)> prepare;
        std::function<void(const std::string& text, Workspace&)> check_text;
        std::string sentence;
        const char* category;
    };
    auto holds = [](std::vector<std::string> parts) {
        return [parts](const std::string& text, Workspace&) {
            for (const auto& part : parts) EXPECT_NE(text.find(part), std::string::npos) << text;
        };
    };
    auto version_of = [](const std::filesystem::path& file) {
        auto db = open_database(file);
        return query_integer(*db, "SELECT max(version) FROM _schema_migrations WHERE success");
    };
    std::string damaged_bytes;
    const std::vector<Case> cases = {
        {"damaged table page",
         [&](Workspace& w) {
             damage_tasks_page(w.file());
             damaged_bytes = read_bytes(w.file());
         },
         [&](const std::string& text, Workspace& w) {
             EXPECT_EQ(text, "DATABASE_CORRUPT");
             EXPECT_EQ(read_bytes(w.file()), damaged_bytes);
             EXPECT_FALSE(std::filesystem::exists(w.dir / "profile/backups"));
         },
         corrupt, "storage"},
        {"version 26 recorded",
         [](Workspace& w) {
             make_database_at_version(w.file(), latest_schema_version());
             auto db = open_database(w.file());
             ASSERT_EQ(exec(*db,
                            "INSERT INTO _schema_migrations (version, description, success, "
                            "checksum, execution_time) VALUES (26, 'future', 1, x'00', 0)"),
                       "");
         },
         [&](const std::string& text, Workspace& w) {
             holds({"migration", "26"})(text, w);
             EXPECT_FALSE(std::filesystem::exists(w.dir / "profile/backups"));
         },
         failed, "migration"},
        {"checksum of version 3 changed",
         [](Workspace& w) {
             make_database_at_version(w.file(), latest_schema_version());
             auto db = open_database(w.file());
             ASSERT_EQ(exec(*db,
                            "UPDATE _schema_migrations SET checksum = "
                            "x'00' || substr(checksum, 2) WHERE version = 3"),
                       "");
         },
         holds({"migration", "3"}), failed, "migration"},
        {"version 2 not applied in full",
         [](Workspace& w) {
             make_database_at_version(w.file(), 2);
             auto db = open_database(w.file());
             ASSERT_EQ(exec(*db, "UPDATE _schema_migrations SET success = 0 WHERE version = 2"),
                       "");
         },
         [&](const std::string& text, Workspace& w) {
             holds({"migration", "2"})(text, w);
             auto db = open_database(w.file());
             EXPECT_EQ(
                 query_integer(*db, "SELECT count(*) FROM _schema_migrations WHERE version = 3"),
                 0);
         },
         failed, "migration"},
        {"parent is a regular file",
         [](Workspace& w) {
             std::filesystem::remove_all(w.dir / "profile");
             write_file(w.dir / "profile", "x");
         },
         [](const std::string& text, Workspace&) {
             EXPECT_TRUE(text.ends_with(")") && text.find("(os error ") != std::string::npos)
                 << text;
             EXPECT_EQ(text.substr(text.rfind('(')), "(os error 20)");
         },
         failed, "filesystem"},
        {"a regular file named backups",
         [](Workspace& w) {
             make_database_at_version(w.file(), 1);
             write_file(w.dir / "profile/backups", "x");
         },
         [&](const std::string& text, Workspace& w) {
             EXPECT_NE(text.find("(os error "), std::string::npos) << text;
             EXPECT_EQ(version_of(w.file()), 1);
         },
         failed, "filesystem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        c.prepare(w);
        auto opened = open_local_database(w.file());
        ASSERT_FALSE(opened);
        c.check_text(opened.error().text(), w);

        auto handle = database_handle(w.state, "op-7");
        ASSERT_FALSE(handle);
        EXPECT_EQ(handle.error().text(), c.sentence);
        const auto lines = log_lines(w.state.log_file);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["stage"], "open");
        EXPECT_EQ(lines[0]["category"], c.category);
        EXPECT_FALSE(w.state.opened.load());
    }
}

TEST(DatabaseHandle, TwoConcurrentRequestsShareOneOpen) {
    Workspace w;
    OpenDatabase* seen[2] = {nullptr, nullptr};
    std::thread first([&] { seen[0] = database_handle(w.state).value_or(nullptr); });
    std::thread second([&] { seen[1] = database_handle(w.state).value_or(nullptr); });
    first.join();
    second.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(query_integer(*seen[0]->pool, "SELECT count(*) FROM local_profile"), 1);
    EXPECT_FALSE(std::filesystem::exists(w.state.log_file));
    // Later requests take the stored value.
    EXPECT_EQ(database_handle(w.state).value_or(nullptr), seen[0]);
}

TEST(DatabaseHandle, FailedOpensRunOneAfterAnotherAndTheNextRequestRetries) {
    Workspace w;
    std::filesystem::remove_all(w.dir / "profile");
    write_file(w.dir / "profile", "x");
    std::vector<std::string> answers(3);
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            auto handle = database_handle(w.state);
            answers[i] = handle ? "opened" : handle.error().text();
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& answer : answers) EXPECT_EQ(answer, database_open_failed_sentence);
    EXPECT_EQ(log_lines(w.state.log_file).size(), 3u);

    std::filesystem::remove(w.dir / "profile");
    auto handle = database_handle(w.state);
    ASSERT_TRUE(handle) << handle.error().text();
    EXPECT_EQ(log_lines(w.state.log_file).size(), 3u);
}

// A random source that always fails, so that making the profile ids throws inside the open.
int failing_random_bytes(unsigned char*, int) { return 0; }
int random_status_ok() { return 1; }

TEST(DatabaseHandle, AnOpenThatThrowsFailsAndLetsTheNextRequestOpen) {
    Workspace w;
    RAND_METHOD failing{};
    failing.bytes = failing_random_bytes;
    failing.pseudorand = failing_random_bytes;
    failing.status = random_status_ok;
    StoreResult<OpenDatabase*> failed = nullptr;
    {
        // Put back on leaving, whatever the open does.
        struct Restore {
            const RAND_METHOD* standard = RAND_get_rand_method();
            ~Restore() { RAND_set_rand_method(standard); }
        } restore;
        ASSERT_EQ(RAND_set_rand_method(&failing), 1);
        failed = database_handle(w.state);
    }
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), database_open_failed_sentence);
    const auto lines = log_lines(w.state.log_file);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["stage"], "open");

    // The failed opener handed its turn on: the next request opens instead of waiting forever.
    auto next = std::async(std::launch::async, [&] { return database_handle(w.state); });
    ASSERT_EQ(next.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto opened = next.get();
    ASSERT_TRUE(opened) << opened.error().text();
}

TEST(DatabaseHandle, SentenceChoiceMatchesTheCodeAtTheStartOnly) {
    const struct {
        const char* text;
        std::string_view sentence;
    } cases[] = {
        {"DATABASE_CORRUPT", database_corrupt_sentence},
        {"DATABASE_CORRUPT: error returned from database: (code: 11) database disk image is "
         "malformed",
         database_corrupt_sentence},
        {"database_corrupt", database_open_failed_sentence},
        {"x DATABASE_CORRUPT", database_open_failed_sentence},
        {"Not a directory (os error 20)", database_open_failed_sentence},
    };
    for (const auto& c : cases) EXPECT_EQ(open_failure_sentence(c.text), c.sentence) << c.text;
    EXPECT_EQ(std::string(database_corrupt_sentence).find("USER:"), std::string::npos);
}

TEST(QuickCheck, StatementFailuresCountAsDamageOnlyForCode11OrMalformed) {
    const struct {
        std::string text;
        std::string open_text;
    } cases[] = {
        {"error returned from database: (code: 11) database disk image is malformed",
         "DATABASE_CORRUPT: error returned from database: (code: 11) database disk image is "
         "malformed"},
        {"malformed", "DATABASE_CORRUPT: malformed"},
        {"error returned from database: (code: 5) database is locked",
         "error returned from database: (code: 5) database is locked"},
    };
    for (const auto& c : cases) EXPECT_EQ(quick_check_failure_text(c.text), c.open_text);
}

TEST(QuickCheck, MalformedFromTheConnectStepPassesUnchanged) {
    // The schema page damaged: the connect step's PRAGMA batch already fails with code 11.
    TempDir dir;
    const auto file = dir / "tavrin.db";
    make_database_at_version(file, 1);
    {
        std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(100);
        out << std::string(300, '\xA5');
    }
    auto opened = open_local_database(file);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(),
              "error returned from database: (code: 11) database disk image is malformed");
    EXPECT_EQ(open_failure_sentence(opened.error().text()), database_open_failed_sentence);
}

}  // namespace
