#pragma once
// End-to-end harness: a private X server (Xvfb), a temporary home with its own XDG
// directories, WebKitWebDriver on a free loopback port, and sessions that drive the real
// build/tavrin started with --automation. Page checks of every screen use `AppSession`:
//
//   e2e::AppSession app;                       // fresh home, program started, page loaded
//   app.execute("return document.title;");     // synchronous script
//   app.invoke("list_inbox", {});              // {"ok": value} or {"error": text}
//
// A suite that can share one program keeps a static session (see MainWindow in
// main_window_test.cpp); every file in tests/e2e/ joins the one `tavrin_e2e` binary.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using nlohmann::json;

// The executable under test and the WebDriver binary.
std::filesystem::path tavrin_executable();

// A directory under the system temporary directory, removed at the end.
class TempHome {
  public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path data_home() const { return path_ / "data"; }
    std::filesystem::path state_home() const { return path_ / "state"; }
    // $XDG_DATA_HOME/com.tavrin.desktop and $XDG_STATE_HOME/com.tavrin.desktop/logs.
    std::filesystem::path app_data_directory() const;
    std::filesystem::path log_directory() const;

    // The account service address the program is given: a closed loopback port unless a test
    // points it at a running fake before the program starts.
    const std::string& account_base_url() const { return account_base_url_; }
    void set_account_base_url(std::string url) { account_base_url_ = std::move(url); }
    // The program's TZ: Asia/Shanghai unless a test names another before the program starts.
    void set_time_zone(std::string zone) { time_zone_ = std::move(zone); }

    // HOME and every XDG base directory pointing into this home, plus DISPLAY, the account
    // service address, and no proxy.
    std::map<std::string, std::string> environment(const std::string& display) const;

  private:
    std::filesystem::path path_;
    std::string account_base_url_;
    std::string time_zone_ = "Asia/Shanghai";
};

// A child process in its own process group; stopping it ends the whole group.
class Process {
  public:
    Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::filesystem::path& output_file, int pass_fd = -1);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The exit code once the process has ended within `timeout`; none while it still runs.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
    bool running();
    void stop();
    int pid() const { return pid_; }

  private:
    int pid_ = -1;
    std::optional<int> status_;
};

// Xvfb on a display number of its own choosing.
class VirtualDisplay {
  public:
    VirtualDisplay(const std::filesystem::path& log_directory);
    const std::string& name() const { return name_; }

  private:
    std::unique_ptr<Process> server_;
    std::string name_;
};

// The one display of the test binary (started on first use, stopped at exit).
const std::string& shared_display();

std::string read_text(const std::filesystem::path& file);
int free_loopback_port();

// Runs build/tavrin without WebDriver until it ends (or `timeout`); its stderr text.
struct ProcessResult {
    std::optional<int> exit_code;
    std::string output;
};
ProcessResult run_tavrin(const TempHome& home, std::chrono::milliseconds timeout);

// Running build/tavrin processes whose HOME is `home` (however they were started).
std::vector<int> tavrin_processes_of(const TempHome& home);

// One top-level X window as the X server sees it.
struct XWindowInfo {
    std::string name;
    bool mapped = false;
    int width = 0;
    int height = 0;
    std::optional<long> motif_decorations;  // _MOTIF_WM_HINTS decorations, when set
};
std::vector<XWindowInfo> top_level_windows(const std::string& display);

// Asks the top-level window of process `pid` to close as a window manager does for its close
// button or Alt+F4: a WM_DELETE_WINDOW client message. False when no such window was found.
bool request_window_close(const std::string& display, int pid);

// One request to a WebDriver server on loopback `port`; its parsed JSON answer.
json webdriver_request(int port, const std::string& method, const std::string& path,
                       const json& body = nullptr);

// A WebDriver session over the real executable in a fresh temporary home.
class AppSession {
  public:
    // `prepare` may write files into the home before the program starts.
    explicit AppSession(std::function<void(TempHome&)> prepare = nullptr);
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    TempHome& home() { return *home_; }

    // Runs `script` as a function body (arguments in `arguments`) and answers its value.
    json execute(const std::string& script, const json& args = json::array());
    // Same, but the script ends by calling `done(value)`.
    json execute_async(const std::string& script, const json& args = json::array());
    // invoke(name, args) in the page: {"ok": value} or {"error": text}.
    json invoke(const std::string& name, const json& args = json::object());

    json window_rect();
    json set_window_rect(int width, int height);
    json window_handles();

    // True once the program has ended (after a close, say); the session is then gone.
    bool program_ended(std::chrono::milliseconds timeout);

    // Closes the window, waits for the program to end, runs `between` (to edit the files of
    // the home, say) and starts the program again in the same home with a new session.
    void restart(const std::function<void(TempHome&)>& between = nullptr);
    // Closes the window and waits for the program to end; the session is then gone.
    void close_program();
    // True once the program has ended by restarting itself within `timeout`. The copy it
    // started (outside WebDriver) is stopped, so that restart() then starts one under WebDriver.
    bool ended_by_restart(std::chrono::milliseconds timeout);

    // The WebDriver session, for element requests under "/session/{id}/...".
    const std::string& session_id() const { return session_; }

    json request(const std::string& method, const std::string& path, const json& body = nullptr);

  private:
    void open_session();
    void wait_for_page();

    std::unique_ptr<TempHome> home_;
    std::unique_ptr<Process> driver_;
    int port_ = 0;
    std::string session_;
    std::string ended_session_;  // the session of the program that ended last
};

}  // namespace e2e
