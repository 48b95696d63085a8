// What the real program leaves on disk and how it meets a full disk: whatever umask it is
// started with, every directory it or its web view makes is 0700 and every file 0600; and a
// file-size limit set on the running process makes captures fail with their own text, never
// ends the process, and the same captures succeed once each when the limit is lifted.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::json;
using namespace std::chrono_literals;

using e2e::click;
using e2e::sqlite;
using e2e::wait_until;
const char* const kCaptureFailed =
    "未能确认保存结果，请检查磁盘空间与权限后重试。重试不会重复录入。";

// Every entry below `root` (not following links) whose mode is not 0700 for a directory or
// 0600 for a file, as "path mode" lines; links and other kinds are listed as they are.
std::string entries_not_private(const std::filesystem::path& root) {
    std::ostringstream out;
    std::error_code error;
    std::vector<std::filesystem::path> all = {root};
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        all.push_back(it->path());
    }
    for (const auto& path : all) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        const unsigned mode = info.st_mode & 07777;
        const bool private_entry =
            (S_ISDIR(info.st_mode) && mode == 0700) || (S_ISREG(info.st_mode) && mode == 0600);
        if (!private_entry) {
            char text[16];
            std::snprintf(text, sizeof text, "%o", info.st_mode);
            out << path.string() << " " << text << "\n";
        }
    }
    return out.str();
}

// Captures a task on today's day screen, then starts a focus phase for it from its row menu,
// so that the web view stores the timer (with the task's title) in its local storage.
void capture_and_focus(AppSession& app, const std::string& title) {
    e2e::capture_today(app, title);
    wait_until(app,
               "[...document.querySelectorAll('.day-row-title')].some((el) => "
               "el.textContent === " +
                   json(title).dump() + ")");
    e2e::open_day_row_menu(app, title);
    click(app, "//*[contains(@class,'row-menu')]//button[normalize-space()='用番茄钟执行']");
    wait_until(app, "(localStorage.getItem('tavrin.pomodoro.v1') || '').includes(" +
                        json(title).dump() + ")");
}

class UmaskScope {
  public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }

  private:
    mode_t old_;
};

TEST(PrivateFiles, EverythingTheProgramWritesIsPrivateWhateverTheUmask) {
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        std::unique_ptr<AppSession> app;
        {
            UmaskScope scope(mask);
            app = std::make_unique<AppSession>();
        }
        capture_and_focus(*app, "专注买菜");
        // The web view writes its local storage to disk on its own schedule and at the end.
        std::this_thread::sleep_for(1500ms);
        app->close_program();

        const auto state = app->home().state_home();
        // The web view's own files, its local storage among them, are among those checked.
        EXPECT_TRUE(std::filesystem::is_directory(state / "com.tavrin.desktop" / "webview" /
                                                  "localstorage"));
        EXPECT_TRUE(std::filesystem::exists(app->home().app_data_directory() / "tavrin.db"));
        EXPECT_EQ(entries_not_private(app->home().data_home()), "");
        EXPECT_EQ(entries_not_private(state), "");
    }
}

TEST(PrivateFiles, ALinkPlantedAtTheLogIsNotFollowed) {
    AppSession app([](e2e::TempHome& home) {
        std::filesystem::create_directories(home.log_directory());
        std::ofstream(home.path() / "target.txt") << "unchanged";
        std::filesystem::create_symlink(home.path() / "target.txt",
                                        home.log_directory() / "storage-errors.jsonl");
    });
    // A day that does not exist is a logged failure with the command's own answer.
    EXPECT_EQ(app.invoke("list_day", {{"date", "2026-02-30"}}),
              json({{"error", "无法读取本机任务，请重试。"}}));
    EXPECT_EQ(e2e::read_text(app.home().path() / "target.txt"), "unchanged");
    EXPECT_TRUE(std::filesystem::is_symlink(app.home().log_directory() / "storage-errors.jsonl"));
}

// ---- the file-size limit ------------------------------------------------------------------

json capture_args(int index) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%012d", index);
    const json command = {{"operationId", std::string("5f0c2a1e-3b4d-4e5f-8a6b-") + suffix},
                          {"taskId", std::string("6a1d2b3c-4d5e-4f60-9b7c-") + suffix},
                          {"planId", std::string("7b2e3c4d-5e6f-4071-8c8d-") + suffix},
                          {"title", "限额任务 " + std::to_string(index)},
                          {"executionDate", "2026-06-15"},
                          {"timeZone", "UTC"},
                          {"occurredAt", "2026-06-15T08:00:00.000Z"}};
    return {{"command", command}};
}

void set_file_size_limit(int pid, rlim_t limit) {
    rlimit current{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, nullptr, &current), 0);
    current.rlim_cur = limit;
    ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &current, nullptr), 0);
}

// The running program holds a token: it leaves no core file behind, whatever limit it was
// started with.
TEST(CoreLimit, TheRunningProgramWritesNoCoreFile) {
    AppSession app;
    const auto pids = e2e::tavrin_processes_of(app.home());
    ASSERT_EQ(pids.size(), 1u);
    std::istringstream limits(e2e::read_text("/proc/" + std::to_string(pids[0]) + "/limits"));
    std::string core_line;
    for (std::string line; std::getline(limits, line);)
        if (line.starts_with("Max core file size")) core_line = line;
    std::istringstream fields(core_line.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, "0");
    EXPECT_EQ(hard, "0");
}

TEST(FileSizeLimit, CapturesBeyondTheLimitFailWithTheirTextAndSucceedOnceWhenLifted) {
    AppSession app;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(app.invoke("capture_task", capture_args(i)).contains("ok"));
    const auto pids = e2e::tavrin_processes_of(app.home());
    ASSERT_EQ(pids.size(), 1u);

    // Every page write of the database and its log lies beyond 8 KiB; the short log lines
    // still fit below it.
    set_file_size_limit(pids[0], 8192);
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(app.invoke("capture_task", capture_args(i)), json({{"error", kCaptureFailed}}))
            << i;
    }
    EXPECT_EQ(e2e::tavrin_processes_of(app.home()), pids);
    std::istringstream log(e2e::read_text(app.home().log_directory() / "storage-errors.jsonl"));
    int logged = 0;
    for (std::string line; std::getline(log, line);) {
        const json record = json::parse(line);
        if (record["operationId"].is_string() &&
            record["operationId"].get<std::string>().starts_with("5f0c2a1e"))
            ++logged;
    }
    EXPECT_EQ(logged, 3);

    set_file_size_limit(pids[0], RLIM_INFINITY);
    for (int round = 0; round < 2; ++round) {
        for (int i = 2; i < 5; ++i) {
            json answer = app.invoke("capture_task", capture_args(i));
            ASSERT_TRUE(answer.contains("ok")) << i << ": " << answer.dump();
            EXPECT_EQ(answer["ok"]["title"], "限额任务 " + std::to_string(i));
        }
    }
    app.close_program();
    const auto db = app.home().app_data_directory() / "tavrin.db";
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM tasks;"), "5\n");
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM sync_outbox WHERE kind = 'capture_task';"), "5\n");
    EXPECT_EQ(sqlite(db, "PRAGMA integrity_check;"), "ok\n");
}

}  // namespace
