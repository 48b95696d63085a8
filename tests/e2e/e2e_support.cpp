#include "e2e/e2e_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

using namespace std::chrono_literals;

std::filesystem::path unique_temp_path(const std::string& prefix) {
    std::random_device random;
    return std::filesystem::temp_directory_path() /
           (prefix + std::to_string(random()) + "-" + std::to_string(random()));
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// A file of another process in /proc: it vanishes (ESRCH on read) when that process ends
// while it is read, which counts as nothing there.
std::string read_process_file(const std::filesystem::path& file) {
    try {
        return read_text(file);
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

// The process in /proc whose parent is `parent` and whose executable is `executable`.
std::optional<int> child_running(int parent, const std::filesystem::path& executable) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = read_process_file(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size()) continue;
        const char state = stat[close + 2];
        const int ppid = std::atoi(stat.c_str() + close + 4);
        if (ppid != parent || state == 'Z') continue;
        std::error_code error;
        auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && std::filesystem::equivalent(exe, executable, error)) return std::stoi(name);
    }
    return std::nullopt;
}

// WebDriver reports a failure as {"error", "message", "stacktrace"}.
bool is_webdriver_error(const json& value) {
    return value.is_object() && value.contains("error") && value.contains("message");
}

// An argument the program ignores, naming the home its session runs in, so that a test finds
// the program's process by its command line (restarts keep it).
std::string home_argument(const TempHome& home) { return "--test-home=" + home.path().string(); }

}  // namespace

std::filesystem::path tavrin_executable() {
    return std::filesystem::path(TAVRIN_BINARY_DIR) / "tavrin";
}

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("no free loopback port");
    }
    const int port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// ---- temporary home -----------------------------------------------------------------------

namespace {

// A loopback port bound once and released, so nothing listens there.
int closed_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 9;  // discard, when no socket can be had
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    if (fd >= 0) ::close(fd);
    return port;
}

}  // namespace

TempHome::TempHome()
    : path_(unique_temp_path("tavrin-e2e-")),
      account_base_url_("https://127.0.0.1:" + std::to_string(closed_loopback_port())) {
    std::filesystem::create_directories(path_ / "runtime");
    std::filesystem::permissions(path_ / "runtime", std::filesystem::perms::owner_all);
}

TempHome::~TempHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempHome::app_data_directory() const {
    return data_home() / "com.tavrin.desktop";
}

std::filesystem::path TempHome::log_directory() const {
    return state_home() / "com.tavrin.desktop" / "logs";
}

std::map<std::string, std::string> TempHome::environment(const std::string& display) const {
    std::map<std::string, std::string> env;
    for (char** item = environ; *item != nullptr; ++item) {
        const std::string text = *item;
        const auto equals = text.find('=');
        if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
    }
    env.erase("WAYLAND_DISPLAY");
    env["DISPLAY"] = display;
    env["HOME"] = path_.string();
    env["XDG_DATA_HOME"] = data_home().string();
    env["XDG_STATE_HOME"] = state_home().string();
    env["XDG_CONFIG_HOME"] = (path_ / "config").string();
    env["XDG_CACHE_HOME"] = (path_ / "cache").string();
    env["XDG_RUNTIME_DIR"] = (path_ / "runtime").string();
    env["GDK_BACKEND"] = "x11";
    // Xvfb has no GPU, so WebKit's GL painting would run on Mesa's software rasteriser: each
    // flush then blocks the page's thread, and after the first frame no frame is shown for about
    // 450 ms while shaders compile, whatever the page holds. Skia's CPU painting has neither.
    env["WEBKIT_SKIA_ENABLE_CPU_RENDERING"] = "1";
    env["TZ"] = time_zone_;
    // No test reaches anything but loopback: the account service is a closed loopback port and
    // no proxy is named.
    env["TAVRIN_ACCOUNT_BASE_URL"] = account_base_url_;
    for (const char* proxy :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
        env.erase(proxy);
    }
    return env;
}

// ---- processes ----------------------------------------------------------------------------

Process::Process(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env,
                 const std::filesystem::path& output_file, int pass_fd) {
    std::vector<std::string> args = argv;
    std::vector<std::string> env_texts;
    for (const auto& [key, value] : env) env_texts.push_back(key + "=" + value);
    auto c_args = c_strings(args);
    auto c_env = c_strings(env_texts);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, pass_fd, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int failed =
        posix_spawnp(&pid_, args[0].c_str(), &actions, &attributes, c_args.data(), c_env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) throw std::runtime_error("could not start " + args[0]);
}

Process::~Process() { stop(); }

std::optional<int> Process::wait_for_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int status = 0;
        const int done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(20ms);
    }
    return status_;
}

bool Process::running() { return !wait_for_exit(0ms).has_value(); }

void Process::stop() {
    if (pid_ <= 0 || status_) return;
    ::kill(-pid_, SIGTERM);
    if (!wait_for_exit(5s)) {
        ::kill(-pid_, SIGKILL);
        wait_for_exit(5s);
    }
    // Whatever the group started is ended with it.
    ::kill(-pid_, SIGKILL);
}

// ---- the X server -------------------------------------------------------------------------

VirtualDisplay::VirtualDisplay(const std::filesystem::path& log_directory) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    server_ =
        std::make_unique<Process>(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen",
                                                           "0", "1920x1080x24", "-nolisten", "tcp"},
                                  std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}},
                                  log_directory / "xvfb.log", pipe_fds[1]);
    ::close(pipe_fds[1]);
    std::string number;
    char c = 0;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(pipe_fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
}

const std::string& shared_display() {
    static TempHome logs;
    static VirtualDisplay display(logs.path());
    return display.name();
}

// ---- running the program directly ---------------------------------------------------------

ProcessResult run_tavrin(const TempHome& home, std::chrono::milliseconds timeout) {
    const auto output = home.path() / "tavrin-output.txt";
    Process program({tavrin_executable().string()}, home.environment(shared_display()), output);
    ProcessResult result;
    result.exit_code = program.wait_for_exit(timeout);
    program.stop();
    result.output = read_text(output);
    return result;
}

std::vector<int> tavrin_processes_of(const TempHome& home) {
    // The program is not dumpable, so only root may read its environment or its executable's
    // link; its command line, which alone names the home (see `open_session`), anyone may.
    std::vector<int> found;
    const std::string wanted = home_argument(home);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = read_process_file(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z')
            continue;
        const std::string command_line = read_process_file(entry.path() / "cmdline");
        std::size_t start = 0;
        while (start < command_line.size()) {
            const std::size_t end = command_line.find('\0', start);
            if (command_line.compare(start, end - start, wanted) == 0) {
                found.push_back(std::stoi(name));
                break;
            }
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return found;
}

// ---- X11 inspection -----------------------------------------------------------------------

std::vector<XWindowInfo> top_level_windows(const std::string& display_name) {
    std::vector<XWindowInfo> windows;
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return windows;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", True);
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowInfo info;
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
            info.mapped = attributes.map_state == IsViewable;
            info.width = attributes.width;
            info.height = attributes.height;
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) && name != nullptr) {
                info.name = name;
                XFree(name);
            }
            if (motif != None) {
                Atom type = 0;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(display, children[i], motif, 0, 5, False, AnyPropertyType,
                                       &type, &format, &items, &after, &data) == Success &&
                    data != nullptr) {
                    const auto* hints = reinterpret_cast<const long*>(data);
                    if (items >= 3 && (hints[0] & 2)) info.motif_decorations = hints[2];
                    XFree(data);
                }
            }
            windows.push_back(info);
        }
        if (children != nullptr) XFree(children);
    }
    XCloseDisplay(display);
    return windows;
}

bool request_window_close(const std::string& display_name, int pid) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    const Atom wm_pid = XInternAtom(display, "_NET_WM_PID", True);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool sent = false;
    if (wm_pid != None && XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !sent; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], wm_pid, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) != Success ||
                data == nullptr)
                continue;
            const bool ours = items == 1 && static_cast<int>(*reinterpret_cast<long*>(data)) == pid;
            XFree(data);
            // The toolkit keeps unmapped helper windows of its own; the close goes to the one
            // shown.
            XWindowAttributes attributes;
            if (!ours || !XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(delete_window);
            event.xclient.data.l[1] = CurrentTime;
            sent = XSendEvent(display, children[i], False, NoEventMask, &event) != 0;
        }
        if (children != nullptr) XFree(children);
    }
    XFlush(display);
    XCloseDisplay(display);
    return sent;
}

// ---- WebDriver sessions -------------------------------------------------------------------

AppSession::AppSession(std::function<void(TempHome&)> prepare)
    : home_(std::make_unique<TempHome>()) {
    if (prepare) prepare(*home_);
    port_ = free_loopback_port();
    driver_ = std::make_unique<Process>(
        std::vector<std::string>{"WebKitWebDriver", "--host=127.0.0.1",
                                 "--port=" + std::to_string(port_)},
        home_->environment(shared_display()), home_->path() / "driver-output.txt");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        try {
            if (request("GET", "/status").value("value", json::object()).value("ready", false))
                break;
        } catch (const std::exception&) {
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("WebKitWebDriver did not start");
        std::this_thread::sleep_for(50ms);
    }
    open_session();
}

void AppSession::open_session() {
    json capabilities = {{"capabilities",
                          {{"alwaysMatch",
                            {{"webkitgtk:browserOptions",
                              {{"binary", tavrin_executable().string()},
                               {"args", json::array({"--automation", home_argument(*home_)})}}}}}}}};
    json created = request("POST", "/session", capabilities);
    session_ = created["value"].value("sessionId", "");
    if (session_.empty()) {
        throw std::runtime_error("no session: " + created.dump() + "\n" +
                                 read_text(home_->path() / "driver-output.txt"));
    }
    wait_for_page();
}

AppSession::~AppSession() {
    if (!session_.empty()) {
        try {
            request("DELETE", "/session/" + session_);
        } catch (const std::exception&) {
        }
    }
    driver_.reset();
}

json webdriver_request(int port, const std::string& method, const std::string& path,
                       const json& body) {
    CURL* curl = curl_easy_init();
    std::string answer;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    const std::string payload = body.is_null() ? std::string() : body.dump();
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (method != "GET" && method != "DELETE") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 90L);
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK)
        throw std::runtime_error(std::string("WebDriver request failed: ") +
                                 curl_easy_strerror(code));
    auto parsed = json::parse(answer, nullptr, false);
    if (parsed.is_discarded()) throw std::runtime_error("WebDriver answered: " + answer);
    return parsed;
}

json AppSession::request(const std::string& method, const std::string& path, const json& body) {
    return webdriver_request(port_, method, path, body);
}

json AppSession::execute(const std::string& script, const json& args) {
    json answer = request("POST", "/session/" + session_ + "/execute/sync",
                          {{"script", script}, {"args", args}});
    if (is_webdriver_error(answer["value"]))
        throw std::runtime_error("script failed: " + answer.dump());
    return answer["value"];
}

json AppSession::execute_async(const std::string& script, const json& args) {
    const std::string wrapped = "const done = arguments[arguments.length - 1];\n" + script;
    json answer = request("POST", "/session/" + session_ + "/execute/async",
                          {{"script", wrapped}, {"args", args}});
    if (is_webdriver_error(answer["value"]))
        throw std::runtime_error("script failed: " + answer.dump());
    return answer["value"];
}

json AppSession::invoke(const std::string& name, const json& args) {
    return execute_async(
        "window.__TAVRIN__.invoke(arguments[0], arguments[1]).then("
        "(value) => done({ ok: value === undefined ? null : value }),"
        "(error) => done({ error: typeof error === 'string' ? error : 'not a string: ' + "
        "String(error) }));",
        json::array({name, args}));
}

json AppSession::window_rect() {
    return request("GET", "/session/" + session_ + "/window/rect")["value"];
}

json AppSession::set_window_rect(int width, int height) {
    return request("POST", "/session/" + session_ + "/window/rect",
                   {{"width", width}, {"height", height}})["value"];
}

json AppSession::window_handles() {
    return request("GET", "/session/" + session_ + "/window/handles")["value"];
}

bool AppSession::program_ended(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (child_running(driver_->pid(), tavrin_executable())) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    if (!session_.empty()) ended_session_ = session_;
    session_.clear();
    return true;
}

void AppSession::close_program() {
    const std::string ended = session_;
    execute("setTimeout(() => window.__TAVRIN__.invoke('plugin:window|close'), 50); return 1;");
    if (!program_ended(20s)) throw std::runtime_error("the program did not end after a close");
    // The driver may still hold the session of the ended program; a new one needs it gone.
    try {
        request("DELETE", "/session/" + ended);
    } catch (const std::exception&) {
    }
}

bool AppSession::ended_by_restart(std::chrono::milliseconds timeout) {
    if (!program_ended(timeout)) return false;
    try {
        request("DELETE", "/session/" + ended_session_);
    } catch (const std::exception&) {
    }
    std::vector<int> restarted;
    for (int i = 0; i < 200 && restarted.empty(); ++i) {
        restarted = tavrin_processes_of(*home_);
        if (restarted.empty()) std::this_thread::sleep_for(50ms);
    }
    if (restarted.empty()) return false;
    for (int pid : restarted) ::kill(pid, SIGTERM);
    for (int i = 0; i < 200 && !tavrin_processes_of(*home_).empty(); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    for (int pid : tavrin_processes_of(*home_)) ::kill(pid, SIGKILL);
    return true;
}

void AppSession::restart(const std::function<void(TempHome&)>& between) {
    if (!session_.empty()) close_program();
    if (between) between(*home_);
    open_session();
}

void AppSession::wait_for_page() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
        json ready = execute("return document.readyState === 'complete' && !!window.__TAVRIN__;");
        if (ready == true) return;
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the page did not load");
        std::this_thread::sleep_for(50ms);
    }
}

}  // namespace e2e
