// The sync detail dialog in the real program against the loopback sync service: a task edited
// here and on the service is listed as a conflict, the dialog follows the service going away
// and coming back, and keeping the local content sends it once over the service's version.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"
#include "e2e/signed_in_home.h"
#include "fakes/sync_service.h"
#include "payload/payload.h"
#include "store/entities/entity_payloads.h"

namespace {

using e2e::AppSession;
using e2e::click;
using e2e::json;
using e2e::shows;
using e2e::sqlite;
using e2e::TempHome;
using e2e::wait_until;

constexpr const char* kTask = "3f2a9c4e-8b1d-4e6f-a0c2-5d7e9f1b3a01";
constexpr const char* kOtherTask = "3f2a9c4e-8b1d-4e6f-a0c2-5d7e9f1b3a02";
constexpr const char* kBlocked = "c4d8e2f6-1a3b-4c5d-9e7f-0a1b2c3d4e01";
constexpr const char* kOtherDevice = "a7b9c1d3-e5f7-4a9b-8c1d-2e3f4a5b6c01";
// The creation time the service gives every entity.
constexpr const char* kCreated = "2026-01-01T00:00:00Z";
const e2e::ServiceAccount kAccount{"6e1f3a5c-7b9d-4f2a-8c4e-0d2f4a6b8c01",
                                   "6e1f3a5c-7b9d-4f2a-8c4e-0d2f4a6b8c02",
                                   "tk-sync-dialog-0123456789abcdefghij"};

// A pass runs 5 s after the previous one ends; a wait for the next one allows for a slow machine.
constexpr std::chrono::seconds kPassWait{40};

json task_data(const std::string& title) { return {{"title", title}, {"status", "todo"}}; }

// The service at head 7: T created and changed four times (version 5, "服务端"), then two
// operations of another device on another task.
void fill_service(fakes::SyncService& service) {
    for (int version = 1; version <= 5; ++version) {
        const std::optional<std::int64_t> expected =
            version == 1 ? std::nullopt : std::optional<std::int64_t>(version - 1);
        ASSERT_TRUE(service.push(
            kOtherDevice,
            {{kTask, "task", task_data(version == 5 ? "服务端" : "草稿"), false, expected}}));
    }
    for (const char* title : {"别的", "别的二"})
        ASSERT_TRUE(service.push(kOtherDevice, {{kOtherTask, "task", task_data(title), false}}));
    ASSERT_EQ(service.head(), 7);
}

// The service's copy of T as a blocked row keeps it: an entity list in declared member order.
std::string service_copy(const fakes::SyncService& service) {
    auto entity = payload::decode_value<Entity>(*service.entity(kTask));
    EXPECT_TRUE(entity) << entity.error();
    return payload::write_text(std::vector<Entity>{*entity});
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The workspace as a pass left it: T retitled "本机" here since the service's version 4, the
// pull state at the service's head, and the operation that sent the edit blocked by the
// service's version 5.
void write_conflict(const std::filesystem::path& database, const fakes::SyncService& service) {
    const json change = {{"id", kTask},          {"kind", "task"},
                         {"expectedVersion", 4}, {"data", task_data("本机")},
                         {"deleted", false},     {"createdAt", kCreated}};
    const json command = {
        {"operationId", kBlocked}, {"deviceId", kAccount.device_id}, {"changes", {change}}};
    const std::string sql =
        "INSERT INTO tasks(id,owner_id,title,status,source,created_at,version) SELECT " +
        quoted(kTask) + ",owner_id,'本机','todo','temporary'," + quoted(kCreated) +
        ",1 FROM local_profile;"
        "INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at) VALUES(" +
        quoted(kTask) + ",'task',4," + quoted(task_data("草稿").dump()) + ",0," + quoted(kCreated) +
        "," + quoted(kCreated) + ");" +
        "UPDATE lan_entity_state SET cursor=7,generation=" + quoted(service.generation()) + ";" +
        "INSERT INTO lan_entity_pending(operation_id,payload,blocked,remote,message) VALUES(" +
        quoted(kBlocked) + "," + quoted(command.dump()) + ",1," + quoted(service_copy(service)) +
        ",'双端内容同时修改');";
    ASSERT_EQ(sqlite(database, sql + "SELECT count(*) FROM lan_entity_pending;"), "1\n");
}

const std::string kDialog = "//div[@role='dialog'][@aria-label='工作空间同步']";
const std::string kStatusLine = "document.querySelector('.sync-detail-status')?.textContent ?? ''";
const std::string kWidgetTitle = "document.querySelector('.sync-indicator [title]')?.title ?? ''";

std::string text_of(AppSession& app, const std::string& expression) {
    return app.execute("return " + expression + ";").get<std::string>();
}

TEST(SyncDetailDialog, AKeptLocalTaskIsSentOnceOverTheServiceVersion) {
    fakes::SyncService service(kAccount.token);
    service.start();
    fill_service(service);
    const int port = service.port();
    std::filesystem::path database;

    // A first start makes the account's workspace database; the conflict and the pairing are
    // written into the home before the start under test.
    AppSession app([&](TempHome& home) {
        database =
            e2e::account_directory_at(home, service.base_url(), kAccount.user_id) / "tavrin.db";
        // Signed in, but not paired yet: this start syncs nothing.
        e2e::sign_in_at_service(home, service.base_url(), service.ca_pem(), kAccount);
        std::filesystem::remove(database.parent_path() / "lan-sync.dpapi");
    });
    ASSERT_TRUE(app.invoke("lan_entity_conflicts").contains("ok"));
    app.restart([&](TempHome& home) {
        write_conflict(database, service);
        e2e::sign_in_at_service(home, service.base_url(), service.ca_pem(), kAccount);
    });

    // The first pass: online, nothing to send, the one conflict.
    wait_until(app, "!!document.querySelector('.sync-button')");
    click(app, "//button[contains(@class,'sync-button')]");
    wait_until(app, "(" + kStatusLine + ") === '已连接 · 待上传 0 · 冲突 1'", kPassWait);
    EXPECT_EQ(text_of(app, kWidgetTitle), "同步：已连接；待上传 0；冲突 1，点击处理冲突");
    const std::string last_success = text_of(
        app, "document.evaluate(" + json(kDialog + "/p[starts-with(., '最近成功：')]").dump() +
                 ", document, null, 2, null).stringValue");
    EXPECT_NE(last_success, "最近成功：尚未同步");
    EXPECT_TRUE(app.execute("return /^最近成功：\\d{4}\\/\\d{1,2}\\/\\d{1,2} "
                            "\\d{1,2}:\\d{2}:\\d{2}$/.test(arguments[0]);",
                            json::array({last_success})) == true)
        << last_success;
    const std::string entry = kDialog + "//details[contains(@class,'sync-conflict')]";
    wait_until(app, shows(entry + "/summary", "1 项关联内容同步冲突"));
    wait_until(app, shows(entry + "/p", "双端内容同时修改"));

    // The service goes away and comes back on the same port.
    service.stop();
    wait_until(app, "(" + kStatusLine + ").startsWith('离线')", kPassWait);
    wait_until(app, shows(kDialog + "/p[contains(., '本机内容已保留')]",
                          "离线或证书验证失败；本机内容已保留"));
    service.start(port);

    click(app, entry + "/summary");
    click(app, entry + "//button[normalize-space()='保留本机内容']");
    EXPECT_EQ(e2e::accept_confirm(app),
              "将选择的内容作为这一批关联对象的新版本上传？双方旧版本会保存在同步历史。");
    wait_until(app, "!document.querySelector('details.sync-conflict')");
    // The next pass sends the kept content; the widget no longer offers the dialog.
    wait_until(app, "(" + kWidgetTitle + ") === '同步：已连接；待上传 0；冲突 0'", kPassWait);
    app.close_program();

    EXPECT_EQ(sqlite(database, "SELECT count(*) FROM lan_entity_pending;"), "0\n");
    const std::string resolution = sqlite(database, "SELECT id FROM lan_entity_resolutions;");
    ASSERT_EQ(std::count(resolution.begin(), resolution.end(), '\n'), 1) << resolution;
    const std::string resolution_id = resolution.substr(0, resolution.size() - 1);
    EXPECT_EQ(sqlite(database, "SELECT title FROM tasks WHERE id=" + quoted(kTask) + ";"),
              "本机\n");

    // The workspace's other rows go up in a first operation of their own; T is sent once, by
    // the resolution.
    std::vector<json> sending_task;
    for (const auto& request : service.requests_to(fakes::kCommandsPath)) {
        const json sent = json::parse(request.body);
        for (const auto& change : sent["changes"])
            if (change["id"] == kTask) sending_task.push_back(sent);
    }
    ASSERT_EQ(sending_task.size(), 1u);
    EXPECT_EQ(sending_task[0]["operationId"], resolution_id);
    ASSERT_EQ(sending_task[0]["changes"].size(), 1u);
    EXPECT_EQ(sending_task[0]["changes"][0]["expectedVersion"], 5);
    const auto held = service.entity(kTask);
    ASSERT_TRUE(held);
    EXPECT_EQ((*held)["version"], 6);
    EXPECT_EQ((*held)["data"]["title"], "本机");
}

}  // namespace
