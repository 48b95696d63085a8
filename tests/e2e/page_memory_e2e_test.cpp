// What a whole-workspace read leaves in the page is collected once the page sits idle. The
// engine frees old objects (those that outlived a collection) only in a whole collection, and
// after one that found nearly everything alive, an idle page may not run another for minutes;
// the program's web process module runs one some time after a whole-workspace read crossed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"
#include "e2e/large_workspace.h"
#include "e2e/page_actions.h"

namespace {

using namespace std::chrono_literals;
using e2e::AppSession;
using e2e::json;
using e2e::wait_until;

// A large structure, reachable while its allocation makes the engine collect (so it is old and
// that collection found it alive); the registry says when it is freed.
constexpr const char* kOldGarbage = R"JS(
const held = Array.from({ length: 300000 }, (_, i) => ({ i, text: "x" + i }));
window.__freed = false;
window.__registry = new FinalizationRegistry(() => { window.__freed = true; });
window.__registry.register(held, 0);
window.__held = held;
return true;
)JS";

constexpr const char* kWholeRead = R"JS(
window.__held = null;
window.__TAVRIN__.invoke("productivity_snapshot", {})
  .then((answer) => done({ length: JSON.stringify(answer).length }))
  .catch((error) => done({ error: String(error) }));
)JS";

TEST(PageMemory, WhatAWholeReadLeftOldIsCollectedOnAnIdlePage) {
    AppSession app(e2e::workspace_home(e2e::large_workspace_file(10000)));
    wait_until(app, "!!document.querySelector('.todos-list .todo-row')", 120s);
    ASSERT_EQ(app.execute(kOldGarbage), true);
    // The collections that allocation started are over before the object becomes garbage.
    std::this_thread::sleep_for(3s);
    const json read = app.execute_async(kWholeRead, json::array());
    ASSERT_FALSE(read.contains("error")) << read.dump();
    // The shell counts an answer from 4 MiB on as a whole-workspace read.
    ASSERT_GE(read["length"].get<std::size_t>(), std::size_t{4} << 20);
    wait_until(app, "window.__freed === true", 20s);
}

}  // namespace
