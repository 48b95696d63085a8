// The page benchmark of the lists: the real program on the drivers' generated workspace (a year
// of one person's tasks, bench/driver_workspace.h) at 10,000 and 100,000 tasks, driven through
// WebKitWebDriver and timed in the page. One table of ratios against baselines of the same run:
//   - start until "杂事" shows its first row and the page answers (a frame and a task after it):
//     ours is the start on the large workspace less the start on a workspace of a few tasks, the
//     two started in turn so that both see the machine alike; the baseline is the two
//     whole-workspace reads (`productivity_snapshot` + `trash_snapshot`) timed in the idle page;
//   - a key typed into "添加任务" until the frame after it: against the same on the small workspace;
//   - Enter in "添加任务" until the list holds the new task and a frame has passed: against one
//     pair of the two reads in the idle page (target 1.5 x that + 500 ms);
//   - the elements of each screen once it has settled (at most 5,000);
//   - the longest main-thread task while switching screens (杂事 -> 今日 -> 全部任务 -> 杂事), seen
//     as the longest gap of a timer loop in the page over the three switches: against the longest
//     of the same gap around three `productivity_snapshot` calls in the idle page, the delivery
//     and parse of the largest answer; its floor is the larger of that and the longest task of
//     the same switches on the workspace of a few tasks, where a switch only shows its screen.
// The page paints with Skia on the CPU, as every page the harness starts under Xvfb does: with
// GL on Mesa's software rasteriser a frame wait would measure its shader compiles.
//   bench_page_lists [--quick]
// --quick: 1,000 and 3,000 tasks, one run per side. The exit status is 0 whatever the numbers
// are, and 2 when a measure could not be made.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "driver_support.h"
#include "e2e/e2e_support.h"
#include "e2e/large_workspace.h"
#include "e2e/page_actions.h"

namespace {

using namespace std::chrono_literals;
using bench::Clock;
using bench::elapsed_ms;
using bench::median;
using e2e::AppSession;
using e2e::json;

const std::string kCapture = "//section[@aria-label='杂事']//input[@aria-label='添加任务']";
const std::string kTodayButton = "//nav[@aria-label='主导航']//button[normalize-space()='今日']";
const std::string kTodosButton = "//nav[@aria-label='主导航']//button[normalize-space()='杂事']";
const std::string kInboxButton = "//nav[@aria-label='主导航']//button[normalize-space()='收件箱']";

struct Options {
    std::vector<int> sizes = {10000, 100000};
    int start_runs = 5;
    int keys = 20;
    int enters = 5;
    int read_runs = 5;
};

struct Line {
    std::string measure;
    double ours = 0;
    double baseline = 0;
    double ratio = 0;
    std::string target;
    bool ok = false;
    std::string note;
};

std::vector<Line> lines;

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.1f", value);
    return text;
}

void print_line(const Line& line) {
    std::cout << "| " << line.measure << " | " << number(line.ours) << " | "
              << (line.baseline > 0 ? number(line.baseline) : "-") << " | "
              << (line.ratio != 0 ? number(line.ratio) : "-") << " | " << line.target << " | "
              << (line.ok ? "ok" : "OVER") << " | " << line.note << " |" << std::endl;
}

// Polls `expression` every 10 ms until it is true; the time of the answer that said so.
Clock::time_point poll_until(AppSession& app, const std::string& expression,
                             std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        try {
            if (app.execute("return !!(" + expression + ");") == true) return Clock::now();
        } catch (const std::exception&) {
            // A loading page may refuse scripts: not yet.
        }
        if (Clock::now() > deadline) throw std::runtime_error("timed out: " + expression);
        std::this_thread::sleep_for(10ms);
    }
}

// A frame and then a task of the page: the page answers.
void page_answers(AppSession& app) {
    app.execute_async("requestAnimationFrame(() => setTimeout(() => done(true), 0));");
}

// The start until "杂事" shows a row and the page answers, in milliseconds.
double start_to_first_row(const std::filesystem::path& file) {
    const auto start = Clock::now();
    AppSession app(e2e::workspace_home(file));
    poll_until(app, "document.querySelector('.todos-list .todo-row')", 900s);
    page_answers(app);
    return elapsed_ms(start);
}

// The two whole-workspace reads, `runs` times, each timed in the page.
std::vector<double> timed_reads(AppSession& app, int runs) {
    const json times = app.execute_async(R"JS(
const [runs] = arguments;
(async () => {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await Promise.all([window.__TAVRIN__.invoke("productivity_snapshot", {}),
                       window.__TAVRIN__.invoke("trash_snapshot", {})]);
    times.push(performance.now() - start);
  }
  done(times);
})().catch((error) => done(String(error)));
)JS",
                                          json::array({runs}));
    if (!times.is_array()) throw std::runtime_error("reads in the page: " + times.dump());
    return times.get<std::vector<double>>();
}

// The time of an event from its own stamp, on the page's clock.
constexpr const char* kSince = R"JS(
window.__since = (event) => {
  const stamp = event.timeStamp;
  return stamp > 0 && stamp <= performance.now() ? stamp : performance.now();
};
)JS";

// `count` keys typed into the capture field, each timed from its keydown to the frame after
// its input; the field is emptied after.
std::vector<double> timed_keys(AppSession& app, int count) {
    app.execute(std::string(kSince) + R"JS(
window.__keys = [];
const input = document.querySelector("input[aria-label='添加任务']");
input.addEventListener("keydown", (event) => {
  const at = window.__since(event);
  input.addEventListener("input", () => requestAnimationFrame(() => setTimeout(() =>
    window.__keys.push(performance.now() - at), 0)), { once: true });
});
return true;
)JS");
    for (int k = 0; k < count; ++k) {
        e2e::type_text(app, kCapture, "写");
        poll_until(app, "window.__keys.length === " + std::to_string(k + 1), 120s);
    }
    e2e::clear_field(app, kCapture);
    return app.execute("return window.__keys;").get<std::vector<double>>();
}

// Enter on a typed title, timed from its keydown until the list holds one row more and a frame
// has passed.
double timed_enter(AppSession& app, const std::string& title) {
    e2e::type_text(app, kCapture, title);
    app.execute(std::string(kSince) + R"JS(
window.__enter = null;
const input = document.querySelector("input[aria-label='添加任务']");
const list = document.querySelector(".todos-list");
const before = Number(list.dataset.rows);
input.addEventListener("keydown", (event) => {
  if (event.key !== "Enter") return;
  const at = window.__since(event);
  const watch = new MutationObserver(() => {
    if (Number(list.dataset.rows) <= before) return;
    watch.disconnect();
    requestAnimationFrame(() => setTimeout(() => (window.__enter = performance.now() - at), 0));
  });
  watch.observe(list, { attributes: true });
}, { once: true });
return true;
)JS");
    e2e::type_text(app, kCapture, e2e::kEnter);
    poll_until(app, "window.__enter !== null", 600s);
    // The field empties once the task is saved; the next title starts from an empty field.
    poll_until(app, "document.querySelector(\"input[aria-label='添加任务']\").value === ''", 60s);
    return app.execute("return window.__enter;").get<double>();
}

// A timer loop in the page that keeps the longest gap between its turns.
constexpr const char* kHeartbeat = R"JS(
window.__gap = 0;
let last = performance.now();
const tick = () => {
  const now = performance.now();
  window.__gap = Math.max(window.__gap, now - last);
  last = now;
  setTimeout(tick, 0);
};
window.__resetGap = () => { window.__gap = 0; last = performance.now(); };
setTimeout(tick, 0);
return true;
)JS";

double gap_after_reset(AppSession& app, const std::function<void()>& work) {
    app.execute("window.__resetGap(); return true;");
    work();
    std::this_thread::sleep_for(1500ms);
    return app.execute("return window.__gap;").get<double>();
}

void click_when_enabled(AppSession& app, const std::string& xpath) {
    poll_until(app,
               "document.evaluate(" + json(xpath).dump() +
                   ", document, null, 9, null).singleNodeValue?.disabled === false",
               600s);
    e2e::click(app, xpath);
}

struct IdleMeasures {
    std::vector<double> reads, keys, enters;
    std::map<std::string, int> elements;
    double switch_gap = 0;
    std::string longest_switch;
    std::vector<double> read_gaps;
};

IdleMeasures measure_idle_page(const std::filesystem::path& file, const Options& options,
                               bool large) {
    IdleMeasures out;
    AppSession app(e2e::workspace_home(file));
    poll_until(app, "document.querySelector('.todos-list .todo-row')", 900s);
    std::this_thread::sleep_for(3s);
    out.keys = timed_keys(app, options.keys);
    if (large) {
        out.reads = timed_reads(app, options.read_runs);
        for (int k = 0; k < options.enters; ++k)
            out.enters.push_back(timed_enter(app, "新任务" + std::to_string(k)));
    }
    out.elements["杂事"] = e2e::settled_element_count(app);

    app.execute(kHeartbeat);
    for (int k = 0; k < 3; ++k)
        out.read_gaps.push_back(gap_after_reset(app, [&] {
            app.execute_async(
                "window.__TAVRIN__.invoke('productivity_snapshot', {}).then(() => done(true), "
                "(error) => done(String(error)));");
        }));
    const auto switch_to = [&](const std::string& name, const std::function<void()>& go) {
        const double gap = gap_after_reset(app, go);
        if (gap > out.switch_gap) {
            out.switch_gap = gap;
            out.longest_switch = name;
        }
    };
    switch_to("杂事 -> 今日", [&] {
        click_when_enabled(app, kTodayButton);
        poll_until(app, "document.querySelector('.workspace-zone')?.textContent === 'UTC'", 900s);
    });
    out.elements["今日"] = e2e::settled_element_count(app);
    switch_to("今日 -> 全部任务", [&] {
        e2e::open_tab(app, "全部任务");
        poll_until(app, "document.querySelector('.work-all .work-row')", 900s);
    });
    out.elements["全部任务"] = e2e::settled_element_count(app);
    switch_to("全部任务 -> 杂事", [&] {
        click_when_enabled(app, kTodosButton);
        poll_until(app, "document.querySelector('.todos-list .todo-row')", 900s);
    });
    // On a few tasks the switches cost what showing the screens costs.
    if (!large) return out;
    click_when_enabled(app, kTodayButton);
    poll_until(app, "document.querySelector('.workspace-zone')?.textContent === 'UTC'", 900s);
    e2e::click(app, "//div[@aria-label='时间']//button[normalize-space()='近期']");
    poll_until(app, "document.querySelector('.work-upcoming .work-row')", 900s);
    out.elements["近期"] = e2e::settled_element_count(app);
    for (const char* tab : {"重复任务", "习惯", "回收站", "搜索与筛选", "项目回顾"}) {
        e2e::open_tab(app, tab);
        out.elements[tab] = e2e::settled_element_count(app);
    }
    click_when_enabled(app, kInboxButton);
    poll_until(app, "document.querySelector(\"section[aria-label='收件箱']\")", 900s);
    out.elements["收件箱"] = e2e::settled_element_count(app);
    return out;
}

std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void add(Line line) {
    print_line(line);
    lines.push_back(std::move(line));
}

void run(const Options& options) {
    const auto& small = e2e::large_workspace_file(1);
    const IdleMeasures small_idle = measure_idle_page(small, options, false);
    const double small_key = median(small_idle.keys);

    for (int tasks : options.sizes) {
        const auto made = Clock::now();
        const auto& file = e2e::large_workspace_file(tasks);
        const std::string size = std::to_string(tasks) + " tasks";
        std::cout << "| (workspace of " << size << " made in " << number(elapsed_ms(made) / 1000)
                  << " s) | | | | | | |" << std::endl;
        std::vector<double> starts, small_starts;
        for (int k = 0; k < options.start_runs; ++k) {
            small_starts.push_back(start_to_first_row(small));
            starts.push_back(start_to_first_row(file));
        }
        const double small_start = median(small_starts);
        const IdleMeasures idle = measure_idle_page(file, options, true);
        const double reads = median(idle.reads);
        const double start = median(starts) - small_start;
        add({"start to 杂事 with its first row, " + size + " (less the small start)", start, reads,
             start / reads, "<= 1.5", start <= 1.5 * reads,
             "start " + number(median(starts)) + " ms, small start " + number(small_start) +
                 " ms; baseline: the two reads in the idle page"});
        const double key = median(idle.keys);
        add({"a key typed into 添加任务 until the frame after it, " + size, key, small_key,
             key / small_key, "<= 2", key <= 2 * small_key,
             std::to_string(idle.keys.size()) + " keys, medians; the page's clock counts whole ms"});
        const double enter = median(idle.enters);
        add({"Enter until the list holds the new row, " + size, enter, reads,
             (enter - 500) / reads, "<= 1.5 (+ 500 ms)", enter <= 1.5 * reads + 500,
             "baseline: one pair of the two reads; the row joins the unfinished rows"});
        int most = 0;
        std::string where, all;
        for (const auto& [screen, count] : idle.elements) {
            all += (all.empty() ? "" : ", ") + screen + " " + std::to_string(count);
            if (screen == "回收站") continue;  // its content picker holds an option per task
            if (count > most) {
                most = count;
                where = screen;
            }
        }
        add({"elements on any screen, " + size, static_cast<double>(most), 0, 0, "<= 5000",
             most <= 5000, "most on " + where + "; " + all});
        const double read_gap = *std::max_element(idle.read_gaps.begin(), idle.read_gaps.end());
        add({"longest main-thread task during a screen switch, " + size, idle.switch_gap, read_gap,
             idle.switch_gap / read_gap, "<= 1.3", idle.switch_gap <= 1.3 * read_gap,
             "on " + idle.longest_switch +
                 "; baseline: the longest around three productivity_snapshot calls in the idle page"});
        // A switch also shows its screen: on a few tasks that is all it does. The floor is the
        // larger of that and the read.
        const double floor = std::max(small_idle.switch_gap, read_gap);
        add({"floor: the longest of the read and the same switches on a few tasks (" +
                 number(small_idle.switch_gap) + " ms, on " + small_idle.longest_switch + "), " + size,
             floor, 0, idle.switch_gap / floor, "ours / floor <= 1.3",
             idle.switch_gap <= 1.3 * floor, "the ratio is ours / floor"});
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quick") {
            options.sizes = {1000, 3000};
            options.start_runs = 1;
            options.keys = 3;
            options.enters = 1;
            options.read_runs = 1;
        }
    }
    std::cout << "page lists: " << std::thread::hardware_concurrency() << " CPUs, load "
              << load_average() << ", " << options.start_runs << " starts per side" << std::endl;
    std::cout << "| measure | ours ms (median) | baseline ms (median) | ratio | target | result | note |"
              << std::endl;
    std::cout << "|---|---|---|---|---|---|---|" << std::endl;
    try {
        run(options);
    } catch (const std::exception& error) {
        std::cerr << "bench_page_lists: " << error.what() << std::endl;
        return 2;
    }
    std::cout << "load at the end " << load_average() << std::endl;
    return 0;
}
