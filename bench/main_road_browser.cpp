// Start-up and memory of the main road: build/tavrin against the MiniBrowser that ships with
// WebKitGTK, both started by WebKitWebDriver with --automation under one Xvfb, each run in a
// fresh home. MiniBrowser loads the same client/dist bytes from a loopback HTTP server.
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "bench/main_road.h"
#include "e2e/e2e_support.h"

namespace main_road {

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::filesystem::path kMiniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

json webdriver(int port, const std::string& method, const std::string& path,
               const json& body = nullptr) {
    CURL* curl = curl_easy_init();
    std::string answer;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    const std::string payload = body.is_null() ? std::string() : body.dump();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (method == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 90L);
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) throw std::runtime_error(curl_easy_strerror(code));
    auto parsed = json::parse(answer, nullptr, false);
    if (parsed.is_discarded()) throw std::runtime_error("WebDriver answered: " + answer);
    return parsed;
}

double epoch_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct ProcStat {
    int ppid = 0;
    char state = '?';
};

std::map<int, ProcStat> process_table() {
    std::map<int, ProcStat> table;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = e2e::read_text(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size()) continue;
        table[std::stoi(name)] = ProcStat{std::atoi(stat.c_str() + close + 4), stat[close + 2]};
    }
    return table;
}

// The running child of `parent` whose executable is `executable`.
int browser_process(int parent, const std::filesystem::path& executable) {
    for (const auto& [pid, stat] : process_table()) {
        if (stat.ppid != parent || stat.state == 'Z') continue;
        std::error_code error;
        auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (!error && std::filesystem::equivalent(exe, executable, error)) return pid;
    }
    return -1;
}

// Sum of Pss (smaps_rollup) over `root` and all its descendants, in MiB.
double tree_pss_mib(int root) {
    const auto table = process_table();
    std::set<int> tree{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, stat] : table) {
            if (tree.count(stat.ppid) && tree.insert(pid).second) grew = true;
        }
    }
    double kib = 0;
    for (int pid : tree) {
        std::istringstream rollup(e2e::read_text("/proc/" + std::to_string(pid) + "/smaps_rollup"));
        std::string key;
        double value = 0;
        std::string unit;
        while (rollup >> key) {
            if (key == "Pss:") {
                rollup >> value >> unit;
                kib += value;
                break;
            }
        }
    }
    return kib / 1024.0;
}

struct Run {
    double startup_ms = 0;
    double pss_mib = 0;
};

// One cold start: the driver, the session (which launches the browser), the first paint.
Run run_once(const std::filesystem::path& binary, const std::string& url) {
    e2e::TempHome home;
    const auto env = home.environment(e2e::shared_display());
    const int port = e2e::free_loopback_port();
    e2e::Process driver({"WebKitWebDriver", "--host=127.0.0.1", "--port=" + std::to_string(port)},
                        env, home.path() / "driver-output.txt");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        try {
            if (webdriver(port, "GET", "/status")["value"].value("ready", false)) break;
        } catch (const std::exception&) {
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("WebKitWebDriver did not start");
        std::this_thread::sleep_for(20ms);
    }
    const json capabilities = {
        {"capabilities",
         {{"alwaysMatch",
           {{"webkitgtk:browserOptions",
             {{"binary", binary.string()}, {"args", json::array({"--automation"})}}}}}}}};
    const double launched = epoch_ms();
    const json created = webdriver(port, "POST", "/session", capabilities);
    const std::string session = created["value"].value("sessionId", "");
    if (session.empty()) throw std::runtime_error("no session: " + created.dump());
    const std::string base = "/session/" + session;
    if (!url.empty()) webdriver(port, "POST", base + "/url", {{"url", url}});
    const std::string script =
        "const e = performance.getEntriesByName('first-contentful-paint')[0];"
        "return e ? performance.timeOrigin + e.startTime : null;";
    double painted = 0;
    const auto paint_deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        const json value = webdriver(port, "POST", base + "/execute/sync",
                                     {{"script", script}, {"args", json::array()}})["value"];
        if (value.is_number()) {
            painted = value.get<double>();
            break;
        }
        if (std::chrono::steady_clock::now() > paint_deadline)
            throw std::runtime_error("no first contentful paint: " + value.dump());
        std::this_thread::sleep_for(10ms);
    }
    const double wait_ms = painted + 2000.0 - epoch_ms();
    if (wait_ms > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait_ms));
    const int browser = browser_process(driver.pid(), binary);
    if (browser < 0) throw std::runtime_error("browser process not found");
    Run run{painted - launched, tree_pss_mib(browser)};
    try {
        webdriver(port, "DELETE", base);
    } catch (const std::exception&) {
    }
    return run;
}

}  // namespace

std::vector<Row> measure_startup(const StartupOptions& options) {
    Row startup{"cold start to first contentful paint", "ms", 1.2, {}, {}, {}};
    Row memory{"memory: PSS of the process tree", "MiB", 1.2, {}, {}, {}};
    const std::filesystem::path dist = std::filesystem::path(TAVRIN_SOURCE_DIR) / "client/dist";
    httplib::Server server;
    server.set_mount_point("/", dist.string());
    const int http_port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string url = "http://127.0.0.1:" + std::to_string(http_port) + "/";
    try {
        for (int i = 0; i < options.runs_per_side; ++i) {
            const Run ours = run_once(e2e::tavrin_executable(), "");
            const Run theirs = run_once(kMiniBrowser, url);
            if (options.drop_first && i == 0) continue;
            startup.ours.push_back(ours.startup_ms);
            startup.baseline.push_back(theirs.startup_ms);
            memory.ours.push_back(ours.pss_mib);
            memory.baseline.push_back(theirs.pss_mib);
        }
    } catch (const std::exception& error) {
        startup.note = memory.note = error.what();
    }
    server.stop();
    serving.join();
    return {startup, memory};
}

}  // namespace main_road
