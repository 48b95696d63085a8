// The main road in the browser: build/tavrin against the MiniBrowser that ships with WebKitGTK,
// both started by WebKitWebDriver with --automation under one Xvfb, each run in a fresh home.
// Start-up: MiniBrowser loads the same client/dist bytes from a loopback HTTP server. The day
// list: timed in the page on a copy of the large workspace, with the channel's own cost for an
// answer as large as its floor; its memory is set against MiniBrowser showing a static copy
// of the same page (the scripts taken out).
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "bench/main_road.h"
#include "driver_support.h"
#include "e2e/e2e_support.h"
#include "e2e/large_workspace.h"
#include "e2e/page_actions.h"

namespace main_road {

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::filesystem::path kMiniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

double epoch_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct ProcStat {
    int ppid = 0;
    char state = '?';
    long long cpu_ticks = 0;  // user and system time
};

std::map<int, ProcStat> process_table() {
    std::map<int, ProcStat> table;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = e2e::read_text(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size()) continue;
        // After ") ": state, ppid, then 9 fields up to utime and stime.
        std::istringstream fields(stat.substr(close + 2));
        ProcStat process;
        std::string skip;
        fields >> process.state >> process.ppid;
        for (int i = 0; i < 9; ++i) fields >> skip;
        long long user = 0, system = 0;
        fields >> user >> system;
        process.cpu_ticks = user + system;
        table[std::stoi(name)] = process;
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

// `root` and all its descendants.
std::set<int> process_tree(const std::map<int, ProcStat>& table, int root) {
    std::set<int> tree{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, stat] : table) {
            if (tree.count(stat.ppid) && tree.insert(pid).second) grew = true;
        }
    }
    return tree;
}

// CPU time spent so far by `root` and all its descendants, in clock ticks.
long long tree_cpu_ticks(int root) {
    const auto table = process_table();
    long long ticks = 0;
    for (int pid : process_tree(table, root)) ticks += table.at(pid).cpu_ticks;
    return ticks;
}

// Sum of one field of smaps_rollup (in kB there) over `root` and all its descendants, in MiB.
double tree_rollup_mib(int root, std::string_view field) {
    const auto tree = process_tree(process_table(), root);
    double kib = 0;
    for (int pid : tree) {
        std::istringstream rollup(e2e::read_text("/proc/" + std::to_string(pid) + "/smaps_rollup"));
        std::string key;
        double value = 0;
        std::string unit;
        while (rollup >> key) {
            if (key == field) {
                rollup >> value >> unit;
                kib += value;
                break;
            }
        }
    }
    return kib / 1024.0;
}

// Sum of Pss over `root` and all its descendants, in MiB.
double tree_pss_mib(int root) { return tree_rollup_mib(root, "Pss:"); }

struct Run {
    double startup_ms = 0;
    double pss_mib = 0;
};

// The inner size of a window, in CSS pixels.
struct Viewport {
    int width = 0;
    int height = 0;
};

// The page's inner size, as a script's answer [width, height].
constexpr const char* kInnerSize = "return [innerWidth, innerHeight];";

Viewport viewport_of(const json& size) {
    return Viewport{size.at(0).get<int>(), size.at(1).get<int>()};
}

// The page's inner size in the window of `session`.
Viewport inner_size(int port, const std::string& session) {
    return viewport_of(
        e2e::webdriver_request(port, "POST", session + "/execute/sync",
                               {{"script", kInnerSize}, {"args", json::array()}})["value"]);
}

// Sizes the window of `session` so that its page is `viewport` inside it: the window's own
// parts (a browser's toolbar, say) are measured and added.
void size_window(int port, const std::string& session, Viewport viewport) {
    const json rect = e2e::webdriver_request(port, "GET", session + "/window/rect")["value"];
    const Viewport inner = inner_size(port, session);
    const int width = viewport.width + rect.at("width").get<int>() - inner.width;
    const int height = viewport.height + rect.at("height").get<int>() - inner.height;
    e2e::webdriver_request(port, "POST", session + "/window/rect",
                           {{"width", width}, {"height", height}});
    const Viewport now = inner_size(port, session);
    if (now.width != viewport.width || now.height != viewport.height)
        throw std::runtime_error("the browser's page is " + std::to_string(now.width) + "x" +
                                 std::to_string(now.height) + ", not " +
                                 std::to_string(viewport.width) + "x" +
                                 std::to_string(viewport.height));
}

// The static copy of the page is served at "/", client/dist's files beside it.
class LoopbackSite {
  public:
    explicit LoopbackSite(std::string front_page = {}) : front_page_(std::move(front_page)) {
        if (!front_page_.empty()) {
            server_.Get("/", [this](const httplib::Request&, httplib::Response& response) {
                response.set_content(front_page_, "text/html; charset=utf-8");
            });
        }
        const auto dist = std::filesystem::path(TAVRIN_SOURCE_DIR) / "client/dist";
        server_.set_mount_point("/", dist.string());
        port_ = server_.bind_to_any_port("127.0.0.1");
        serving_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LoopbackSite() {
        server_.stop();
        serving_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  private:
    std::string front_page_;
    httplib::Server server_;
    int port_ = 0;
    std::thread serving_;
};

// One cold start: the driver, the session (which launches the browser), the first paint. With
// a `viewport`, the browser's window is first sized so that its page gets that inner size.
Run run_once(const std::filesystem::path& binary, const std::string& url,
             std::optional<Viewport> viewport = std::nullopt) {
    e2e::TempHome home;
    const auto env = home.environment(e2e::shared_display());
    const int port = e2e::free_loopback_port();
    e2e::Process driver({"WebKitWebDriver", "--host=127.0.0.1", "--port=" + std::to_string(port)},
                        env, home.path() / "driver-output.txt");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        try {
            if (e2e::webdriver_request(port, "GET", "/status")["value"].value("ready", false))
                break;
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
    const json created = e2e::webdriver_request(port, "POST", "/session", capabilities);
    const std::string session = created["value"].value("sessionId", "");
    if (session.empty()) throw std::runtime_error("no session: " + created.dump());
    const std::string base = "/session/" + session;
    if (viewport) size_window(port, base, *viewport);
    if (!url.empty()) e2e::webdriver_request(port, "POST", base + "/url", {{"url", url}});
    const std::string script =
        "const e = performance.getEntriesByName('first-contentful-paint')[0];"
        "return e ? performance.timeOrigin + e.startTime : null;";
    double painted = 0;
    const auto paint_deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        const json value =
            e2e::webdriver_request(port, "POST", base + "/execute/sync",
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
        e2e::webdriver_request(port, "DELETE", base);
    } catch (const std::exception&) {
    }
    return run;
}

}  // namespace

std::vector<Row> measure_startup(const StartupOptions& options) {
    Row startup{"cold start to first contentful paint", "ms", 1.2, {}, {}, {}, {}};
    Row memory{"memory: PSS of the process tree", "MiB", 1.2, {}, {}, {}, {}};
    const LoopbackSite site;
    const std::string url = site.url();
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
    return {startup, memory};
}

namespace {

// Opens 今日, waits until the day's rows are all on the page, then until the reads the page
// makes as it opens are over and what they left is collected: over the last `kHeldSeconds`
// the program's tree used under 5 % of one CPU and its anonymous memory, read each second,
// stayed within 1 %. The page reads whole-workspace snapshots as it opens; their garbage goes
// in a collection that the web process runs seconds after the last such read (on a busy
// machine later), so a shorter hold can read 150-170 MiB that are about to go. The hold
// watches the anonymous memory, as the PSS also moves with the other processes that share the
// libraries' pages (a web process started or ended elsewhere on the machine); it answers the
// median PSS of the held seconds.
double show_day(e2e::AppSession& app, std::size_t rows) {
    constexpr std::size_t kHeldSeconds = 10;
    const std::string today = "//nav[@aria-label='主导航']//button[normalize-space()='今日']";
    e2e::wait_until(app,
                    "document.evaluate(" + json(today).dump() +
                        ", document, null, 9, null).singleNodeValue?.disabled === false",
                    60s);
    e2e::click(app, today);
    e2e::wait_until(app, "document.querySelectorAll('.day-row').length === " + std::to_string(rows),
                    60s);
    const auto processes = e2e::tavrin_processes_of(app.home());
    if (processes.size() != 1) throw std::runtime_error("the program's process not found");
    const int program = processes.front();
    const long long ticks_per_second = sysconf(_SC_CLK_TCK);
    struct Reading {
        double pss_mib;
        double anonymous_mib;
        long long ticks;
    };
    const auto read = [&] {
        return Reading{tree_pss_mib(program), tree_rollup_mib(program, "Anonymous:"),
                       tree_cpu_ticks(program)};
    };
    std::deque<Reading> window{read()};
    for (int second = 0; second < 90; ++second) {
        std::this_thread::sleep_for(1s);
        window.push_back(read());
        if (window.size() > kHeldSeconds + 1) window.pop_front();
        if (window.size() <= kHeldSeconds) continue;
        const auto [low, high] = std::minmax_element(
            window.begin(), window.end(),
            [](const Reading& a, const Reading& b) { return a.anonymous_mib < b.anonymous_mib; });
        const bool idle =
            (window.back().ticks - window.front().ticks) * 20 <=
            static_cast<long long>(kHeldSeconds) * ticks_per_second;
        if (idle && high->anonymous_mib - low->anonymous_mib <= 0.01 * low->anonymous_mib) {
            Samples pss;
            for (const Reading& r : window) pss.push_back(r.pss_mib);
            return bench::median(pss);
        }
    }
    throw std::runtime_error("the program's memory did not settle within 90 s");
}

// `samples` timings of one command in the page, each the mean of `calls` calls one after
// another, from the first call to the last parsed answer: the page's clock counts whole
// milliseconds. Answers the rows of an array answer, or the length of an object's notes. With
// `keep`, the last answer's text stays on the page for the parse timing.
constexpr const char* kTimedCalls = R"JS(
const [command, args, samples, calls, keep] = arguments;
(async () => {
  const times = [];
  let answer;
  for (let s = 0; s < samples; s++) {
    const start = performance.now();
    for (let i = 0; i < calls; i++) answer = await window.__TAVRIN__.invoke(command, args);
    times.push((performance.now() - start) / calls);
  }
  if (keep) window.__mainRoadAnswerText = JSON.stringify(answer);
  done({ times, size: Array.isArray(answer) ? answer.length : answer.notes.length });
})().catch((error) => done({ error: String(error) }));
)JS";

// `count` timings of the page's JSON.parse of the kept answer text. The page's clock counts
// whole milliseconds, so each timing is the mean over parses filling at least 10 ms. With
// `ascii`, the text is first written as the program hands answers over, ASCII alone.
constexpr const char* kTimedParses = R"JS(
const [count, ascii] = arguments;
let text = window.__mainRoadAnswerText;
if (ascii)
  text = text.replace(/[^\x00-\x7f]/g, (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
const times = [];
for (let i = 0; i < count; i++) {
  let parses = 0;
  const start = performance.now();
  let now = start;
  while (now - start < 10) {
    JSON.parse(text);
    parses += 1;
    now = performance.now();
  }
  times.push((now - start) / parses);
}
return times;
)JS";

Samples numbers_of(const json& values) {
    Samples out;
    for (const auto& value : values) out.push_back(value.get<double>());
    return out;
}

void time_page_list(const PageOptions& options, std::mt19937_64& random, Row& row) {
    e2e::AppSession app(e2e::workspace_home(options.timing_workspace));
    show_day(app, options.rows);
    // `block_samples` samples of `command` in the page; checks the size of what it answered.
    const auto timed_calls = [&](const std::string& command, const json& args, std::size_t size,
                                 bool keep) {
        const json answer = app.execute_async(
            kTimedCalls,
            json::array({command, args, options.block_samples, options.sample_calls, keep}));
        if (answer.contains("error"))
            throw std::runtime_error(command + " in the page: " + answer.dump());
        if (answer["size"].get<std::size_t>() != size)
            throw std::runtime_error(command + " " + args.dump() + " in the page answered " +
                                     answer["size"].dump() + ", not " + std::to_string(size));
        return numbers_of(answer["times"]);
    };
    const auto parse_times = [&](bool ascii) {
        return numbers_of(app.execute(kTimedParses, json::array({options.block_samples, ascii})));
    };
    // The floor's parts: the channel with an empty answer (list_day of a day without rows),
    // and with an answer as large as the day's (task_details of the task whose notes hold the
    // day's answer text), less the page's parse of that answer.
    Samples empty_calls, large_calls;
    const auto record_into = [](Samples& samples, const Samples& times) {
        samples.insert(samples.end(), times.begin(), times.end());
    };
    const std::function<void(bool)> ours_block = [&](bool record) {
        const Samples times = timed_calls("list_day", {{"date", options.date}}, options.rows, true);
        if (record) record_into(row.ours, times);
    };
    const std::function<void(bool)> empty_block = [&](bool record) {
        const Samples times = timed_calls("list_day", {{"date", options.empty_date}}, 0, false);
        if (record) record_into(empty_calls, times);
    };
    const std::function<void(bool)> large_block = [&](bool record) {
        const Samples times = timed_calls("task_details", {{"taskId", options.notes_task_id}},
                                          options.notes_length, false);
        if (record) record_into(large_calls, times);
    };
    const std::function<void(bool)> base_block = [&](bool record) {
        const Samples parses = parse_times(false);
        for (int k = 0; k < options.block_samples; ++k) {
            double queries = 0;
            for (int i = 0; i < options.sample_calls; ++i) queries += options.plain_list();
            if (record) row.baseline.push_back(queries / options.sample_calls + parses[k]);
        }
    };
    const int blocks = options.samples / options.block_samples + 1;
    for (int b = 0; b < blocks; ++b) {
        // Block 0 warms every side up; the page's answer text exists after ours has run.
        std::vector<const std::function<void(bool)>*> sides{&ours_block, &empty_block,
                                                             &large_block, &base_block};
        if (b > 0) std::shuffle(sides.begin(), sides.end(), random);
        for (const auto* side : sides) (*side)(b > 0);
    }
    const auto answer_bytes =
        app.execute("return new TextEncoder().encode(window.__mainRoadAnswerText).length;")
            .get<std::size_t>();
    // The task_details answer's own parse, as its ASCII text.
    (void)timed_calls("task_details", {{"taskId", options.notes_task_id}}, options.notes_length,
                      true);
    const double large_parse = bench::median(parse_times(true));
    Floor floor{"the baseline + the channel carrying an answer as large, task_details of one "
                "task whose notes hold the day's answer text, less its parse",
                {},
                {}};
    for (std::size_t k = 0; k < row.baseline.size() && k < large_calls.size(); ++k)
        floor.samples.push_back(row.baseline[k] + large_calls[k] - large_parse);
    char parts[160];
    std::snprintf(parts, sizeof parts,
                  "in the page: that call %.3f ms, its parse %.3f ms; list_day answering no rows "
                  "%.3f ms",
                  bench::median(large_calls), large_parse, bench::median(empty_calls));
    floor.note = parts;
    row.floors.push_back(std::move(floor));
    row.note = "(" + std::to_string(options.rows) + " rows, an answer of " +
               std::to_string(answer_bytes / 1024) + " KiB; each sample the mean of " +
               std::to_string(options.sample_calls) +
               " calls in a row on both sides, as the page's clock counts whole ms; the baseline "
               "parse is timed in the page)";
}

// The page with its rows, scripts taken out, as MiniBrowser is to show it.
constexpr const char* kStaticCopy = R"JS(
const copy = document.documentElement.cloneNode(true);
for (const element of copy.querySelectorAll("script, link[rel=modulepreload]")) element.remove();
return "<!doctype html>\n" + copy.outerHTML;
)JS";

// MiniBrowser shows the static copy in a window sized to the program's page, so that both lay
// out and paint the same area.
void measure_page_memory(const PageOptions& options, Row& row) {
    std::string front_page;
    std::optional<LoopbackSite> site;
    Viewport viewport;
    for (int i = 0; i < options.memory_runs; ++i) {
        {
            e2e::AppSession app(e2e::workspace_home(options.workspace));
            row.ours.push_back(show_day(app, options.rows));
            if (front_page.empty()) {
                front_page = app.execute(kStaticCopy).get<std::string>();
                viewport = viewport_of(app.execute(kInnerSize));
            }
        }
        if (!site) site.emplace(front_page);
        row.baseline.push_back(run_once(kMiniBrowser, site->url(), viewport).pss_mib);
    }
    std::string runs;
    for (double mib : row.ours) runs += (runs.empty() ? "" : ", ") + std::to_string(std::lround(mib));
    row.note = "(" + std::to_string(options.rows) + " rows shown, once the memory settles: " +
               runs + " MiB; MiniBrowser on a static copy of " +
               std::to_string(front_page.size() / 1024) + " KiB in a page of " +
               std::to_string(viewport.width) + "x" + std::to_string(viewport.height) + ")";
}

// Runs `measure` into `row`; a failure leaves the row without samples and says why.
void measure_into(Row& row, const std::function<void(Row&)>& measure) {
    try {
        measure(row);
    } catch (const std::exception& error) {
        row.ours.clear();
        row.baseline.clear();
        row.note = error.what();
    }
}

}  // namespace

std::vector<Row> measure_page(const PageOptions& options, std::mt19937_64& random) {
    Row list{"list_day as the page sees it", "ms", 1.5, {}, {}, {}, {}};
    Row memory{"memory: PSS after the day list", "MiB", 1.3, {}, {}, {}, {}};
    measure_into(list, [&](Row& row) { time_page_list(options, random, row); });
    measure_into(memory, [&](Row& row) { measure_page_memory(options, row); });
    return {list, memory};
}

}  // namespace main_road
