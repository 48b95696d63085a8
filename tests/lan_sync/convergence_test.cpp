// Two devices of one account, each with its own workspace, edit through the real commands and
// sync through one loopback sync service that drops, cuts, stalls, resets and restarts. Once the
// faults stop and every queue has drained, both workspaces hold the same rows, the same entities
// as the service, and every row either device made.
//
// The run is seeded: the seed is printed, and TAVRIN_SYNC_SEED=<n> runs that one seed again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "accounts/account_files.h"
#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "fakes/service_environment.h"
#include "fakes/sync_service.h"
#include "lan_sync/sync_pass.h"
#include "store/database_handle.h"
#include "store/entity_identity/native_tables.h"
#include "store/store_fixture.h"

namespace {

using nlohmann::json;

const std::string kToken = "convergence-token-0123456789abcdef";
const std::string kAccount = "a0a0a0a0-0000-4000-8000-00000000000a";
constexpr int kFaultRounds = 30;
constexpr int kSettlingPasses = 12;
// Short, so that a stalled reply runs past it quickly.
constexpr std::chrono::milliseconds kTimeLimit{600};
constexpr std::chrono::milliseconds kStall{900};
const std::string kZone = "UTC";

// TAVRIN_SYNC_TRACE=1 prints every command and pass.
bool tracing() { return std::getenv("TAVRIN_SYNC_TRACE") != nullptr; }

// TAVRIN_SYNC_SEED=<n> runs seed n; without it the run takes a fixed seed whose rounds
// include conflicts settled both ways, resets, restarts and dropped replies.
std::uint64_t chosen_seed() {
    if (const char* text = std::getenv("TAVRIN_SYNC_SEED")) return std::strtoull(text, nullptr, 10);
    return 7;
}

// A version-4 UUID from the seeded generator, so that a seed gives the same ids again.
std::string seeded_uuid(std::mt19937_64& random) {
    const std::uint64_t high = random(), low = random();
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-8%03x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xffff),
                  static_cast<unsigned>(high & 0xfff), static_cast<unsigned>((low >> 48) & 0xfff),
                  static_cast<unsigned long long>(low & 0xffffffffffffULL));
    return text;
}

// One device: its own data directory and workspace, and its pairing file kept apart from the
// data directory, so that the application's own background task finds no pairing and only the
// test runs passes.
class Device {
  public:
    Device(std::string name, std::string device_id, const fakes::SyncService& service)
        : name_(std::move(name)), device_id_(std::move(device_id)) {
        auto ready = setup_app(AppDirectories{home_.path() / "data", home_.path() / "logs"});
        if (!ready) throw std::runtime_error(ready.error());
        state_ = std::move(*ready);
        auto database = database_handle(state_->database);
        if (!database) throw std::runtime_error(database.error().text());
        db_ = *database;
        auto blob = protect_account_secret(pairing_text(
            Pairing{service.base_url() + "/", kAccount, device_id_, kToken, service.ca_pem()}));
        if (!blob || !save_account_file(pairing_file(), *blob)) {
            throw std::runtime_error("pairing not saved");
        }
    }

    const std::string& name() const { return name_; }
    std::filesystem::path pairing_file() const {
        return home_.path() / "pairing" / "lan-sync.dpapi";
    }
    Database& pool() { return *db_->pool; }

    // The answer text of a command, or "ERR:" and its error text.
    std::string call(std::string_view command, const json& args) {
        auto answer = dispatch_and_wait(*state_, command, args.dump());
        return answer.result ? *answer.result : "ERR:" + answer.result.error();
    }
    // The pass's status, or "ERR:" and its error text.
    std::string sync() {
        auto status = run_lan_sync_round(state_->database, pairing_file(), kTimeLimit);
        return status ? status->dump() : "ERR:" + status.error();
    }

    std::vector<std::string> rows(const std::string& query) {
        return store_test::row_values(pool(), query);
    }
    std::int64_t number(const std::string& query) {
        return store_test::query_integer(pool(), query);
    }

  private:
    std::string name_;
    std::string device_id_;
    store_test::TempDir home_;
    std::unique_ptr<AppState> state_;
    OpenDatabase* db_ = nullptr;
};

class ConvergenceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        saved_config_ = config ? std::optional<std::string>(config) : std::nullopt;
        // The key that protects both pairings lives in this test's own config directory.
        ::setenv("XDG_CONFIG_HOME", (config_home_.path() / "config").c_str(), 1);
        service_.start();
        port_ = service_.port();
        environment_.emplace(service_.base_url());
        a_ = std::make_unique<Device>("A", "da000000-0000-4000-8000-0000000000da", service_);
        b_ = std::make_unique<Device>("B", "db000000-0000-4000-8000-0000000000db", service_);
    }
    void TearDown() override {
        join_restart();
        a_.reset();
        b_.reset();
        if (saved_config_) {
            ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }

    // ---- the random commands -------------------------------------------------------------

    std::string next_date() {
        static const char* const days[] = {"2026-03-02", "2026-03-03", "2026-03-04"};
        return days[random_() % 3];
    }
    std::string occurred_on(const std::string& date) {
        ++clock_;
        char text[40];
        std::snprintf(text, sizeof text, "%sT%02d:%02d:%02d.000Z", date.c_str(),
                      static_cast<int>(8 + clock_ / 3600 % 12), static_cast<int>(clock_ / 60 % 60),
                      static_cast<int>(clock_ % 60));
        return text;
    }
    std::string title() { return "事项" + std::to_string(random_() % 1000); }

    struct PlannedTask {
        std::string task_id, plan_id, date, status, completion_id;
        std::int64_t version = 0;
    };
    // Open or completed top-level tasks with a live plan item, in a stable order.
    std::vector<PlannedTask> planned(Device& device) {
        std::vector<PlannedTask> out;
        for (const auto& row : device.rows(
                 "SELECT t.id,p.id,p.execution_date,t.status,COALESCE(t.active_completion_id,''),"
                 "t.version FROM tasks t JOIN daily_plan_items p ON p.task_id=t.id AND "
                 "p.owner_id=t.owner_id WHERE p.removed=0 AND p.is_summary=0 AND "
                 "t.deleted_at IS NULL AND t.parent_task_id IS NULL ORDER BY t.id,p.id")) {
            PlannedTask task;
            std::vector<std::string> cells;
            std::size_t start = 0;
            for (std::size_t bar; (bar = row.find('|', start)) != std::string::npos;
                 start = bar + 1) {
                cells.push_back(row.substr(start, bar - start));
            }
            cells.push_back(row.substr(start));
            if (cells.size() != 6) continue;
            out.push_back({cells[0], cells[1], cells[2], cells[3], cells[4], std::stoll(cells[5])});
        }
        return out;
    }
    // Open top-level tasks on no plan (the inbox), with their versions.
    std::vector<std::pair<std::string, std::int64_t>> unplanned(Device& device) {
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (const auto& row : device.rows(
                 "SELECT t.id||'|'||t.version FROM tasks t WHERE t.deleted_at IS NULL AND "
                 "t.parent_task_id IS NULL AND t.status='todo' AND NOT EXISTS(SELECT 1 FROM "
                 "daily_plan_items p WHERE p.task_id=t.id AND p.owner_id=t.owner_id AND "
                 "p.removed=0) ORDER BY t.id")) {
            const auto bar = row.find('|');
            out.emplace_back(row.substr(0, bar), std::stoll(row.substr(bar + 1)));
        }
        return out;
    }

    // One random command of the day plan and the inbox on `device`; failures the workspace's
    // state explains (a version that moved, a task that is no longer open) are part of the run.
    void random_command(Device& device) {
        const std::string date = next_date();
        const std::string operation = seeded_uuid(random_);
        std::string name;
        json command;
        const auto plan = planned(device);
        const auto inbox = unplanned(device);
        const int pick = static_cast<int>(random_() % 6);
        if (pick == 0 || (plan.empty() && inbox.empty())) {
            const std::string task = seeded_uuid(random_), item = seeded_uuid(random_);
            name = "capture_task_on_date";
            command = {{"operationId", operation},
                       {"taskId", task},
                       {"planId", item},
                       {"title", title()},
                       {"executionDate", date},
                       {"timeZone", kZone},
                       {"occurredAt", occurred_on(date)}};
            created_tasks_.insert(task);
            created_items_.insert(item);
        } else if (pick == 1) {
            const std::string task = seeded_uuid(random_);
            name = "capture_inbox";
            command = {{"operationId", operation},
                       {"taskId", task},
                       {"title", title()},
                       {"occurredAt", occurred_on(date)}};
            created_tasks_.insert(task);
        } else if (pick == 2 && !inbox.empty()) {
            const auto& [task, version] = inbox[random_() % inbox.size()];
            const std::string item = seeded_uuid(random_);
            name = "schedule_task";
            command = {
                {"operationId", operation},       {"taskId", task},        {"planId", item},
                {"expectedVersion", version},     {"executionDate", date}, {"timeZone", kZone},
                {"occurredAt", occurred_on(date)}};
            created_items_.insert(item);
        } else if (!plan.empty()) {
            // Mostly the same few tasks, so that both devices change them between passes.
            const std::size_t few = std::min<std::size_t>(plan.size(), 4);
            const PlannedTask& task = plan[random_() % (random_() % 10 < 7 ? few : plan.size())];
            if (pick == 3) {
                const bool completed = task.status == "completed";
                name = "change_completion";
                command = {{"operationId", operation},
                           {"taskId", task.task_id},
                           {"planId", task.plan_id},
                           {"action", completed ? "undo" : "complete"},
                           {"expectedVersion", task.version},
                           {"completionId", completed ? json(task.completion_id) : json()},
                           {"executionDate", task.date},
                           {"timeZone", kZone},
                           {"occurredAt", occurred_on(task.date)}};
            } else if (pick == 4) {
                static const char* const periods[] = {"morning", "afternoon", "evening"};
                json change = {{"taskId", task.task_id},
                               {"planId", task.plan_id},
                               {"expectedVersion", task.version},
                               {"isFocus", random_() % 2 == 0},
                               {"estimatedMinutes", json(15 * (1 + random_() % 8))},
                               {"focusRank", random_() % 3},
                               {"dayPeriod", periods[random_() % 3]},
                               {"dayRank", random_() % 5}};
                name = "update_plan";
                command = {{"operationId", operation},
                           {"date", task.date},
                           {"occurredAt", occurred_on(task.date)},
                           {"changes", json::array({change})}};
            } else {
                const std::string to = random_() % 2 ? task.date : date;
                name = "edit_task";
                command = {{"operationId", operation}, {"taskId", task.task_id},
                           {"planId", task.plan_id},   {"expectedVersion", task.version},
                           {"title", title()},         {"executionDate", to},
                           {"timeZone", kZone},        {"occurredAt", occurred_on(to)}};
            }
        } else {
            return;
        }
        const std::string answer = device.call(name, json{{"command", command}});
        if (tracing())
            std::printf("cmd %s %s %s -> %s\n", device.name().c_str(), name.c_str(),
                        command.value("taskId", "").c_str(), answer.substr(0, 40).c_str());
        ++commands_run_;
        if (!answer.starts_with("ERR:")) ++commands_applied_;
    }

    // ---- the service's faults ------------------------------------------------------------

    void join_restart() {
        if (restart_.joinable()) restart_.join();
    }
    // The service stops and starts again on its port, from another thread while the pass goes
    // on; the state stays. The stop comes at once or after a while, so that the pass's next
    // requests meet the stopped service in some runs and get through first in others.
    fakes::Fault restart_service() {
        const std::chrono::milliseconds before_stop{random_() % 2 ? 0 : 200};
        return fakes::then([this, before_stop] {
            join_restart();
            restart_ = std::thread([this, before_stop] {
                std::this_thread::sleep_for(before_stop);
                service_.stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                service_.start(port_);
            });
        });
    }
    // A reset that keeps the state, made while the reply is on its way.
    fakes::Fault reset_service() {
        return fakes::then([this] { service_.reset(true); });
    }

    // None, or one fault on one of the next few requests of one endpoint, for the coming pass.
    void clear_faults() {
        for (const char* path : {fakes::kChangesPath, fakes::kCommandsPath, fakes::kSnapshotPath}) {
            service_.script_faults(path, {});
            service_.script_stand_ins(path, {});
        }
    }
    void plan_faults() {
        clear_faults();
        if (random_() % 10 < 3) return;
        static const char* const paths[] = {fakes::kCommandsPath, fakes::kCommandsPath,
                                            fakes::kChangesPath, fakes::kSnapshotPath};
        const std::string path = paths[random_() % 4];
        std::vector<std::optional<fakes::Fault>> faults(random_() % 3);
        switch (random_() % 8) {
            case 0:  // the service applied the operation; its reply is lost
                faults.push_back(fakes::no_reply());
                break;
            case 1:
                faults.push_back(fakes::status_reply(random_() % 2 ? 500 : 503));
                break;
            case 2:
                faults.push_back(fakes::cut_after(random_() % 40));
                break;
            case 3:
                faults.push_back(fakes::stall(kStall));
                break;
            case 4:
                faults.push_back(reset_service());
                break;
            case 5:
                faults.push_back(restart_service());
                break;
            case 6:  // refused without a copy of the service's entities; nothing applied
                faults.push_back(fakes::status_reply(409, R"({"error":"INVALID_GRAPH"})"));
                service_.script_stand_ins(fakes::kCommandsPath, faults);
                ++faults_planned_;
                ++uncopied_refusals_;
                return;
            default:  // a reset between passes
                service_.reset(true);
                return;
        }
        service_.script_faults(path, faults);
        ++faults_planned_;
    }

    // ---- passes and conflicts ------------------------------------------------------------

    std::string pass(Device& device) {
        const auto sent_before = service_.requests_to(fakes::kCommandsPath).size();
        const std::string outcome = device.sync();
        if (tracing())
            std::printf("pass %s: %s sent %zu pending %lld head %lld\n", device.name().c_str(),
                        outcome.substr(0, 60).c_str(),
                        service_.requests_to(fakes::kCommandsPath).size() - sent_before,
                        (long long)device.number("SELECT count(*) FROM lan_entity_pending"),
                        (long long)service_.head());
        join_restart();
        ++passes_;
        return outcome;
    }

    // Settles every blocked operation of `device`, "local" and "remote" by turns.
    void resolve_conflicts(Device& device) {
        const std::string answer = device.call("lan_entity_conflicts", json::object());
        ASSERT_FALSE(answer.starts_with("ERR:")) << device.name() << ": " << answer;
        for (const auto& conflict : json::parse(answer)) {
            if (tracing())
                std::printf("conflict %s: %s\n", device.name().c_str(), conflict.dump().c_str());
            const char* decision = next_decision_local_ ? "local" : "remote";
            const std::string resolved =
                device.call("lan_entity_resolve", json{{"operationId", conflict["operationId"]},
                                                       {"resolutionId", seeded_uuid(random_)},
                                                       {"decision", decision},
                                                       {"token", conflict["token"]}});
            if (tracing()) std::printf("resolve %s %s: %s\n", device.name().c_str(), decision,
                                       resolved.c_str());
            if (resolved.starts_with("ERR:")) {
                last_resolution_error_ = device.name() + ": " + resolved;
                continue;
            }
            next_decision_local_ = !next_decision_local_;
            ++resolutions_;
        }
    }

    static bool online(const std::string& outcome) { return !outcome.starts_with("ERR:"); }
    bool settled(Device& device) {
        return device.number("SELECT count(*) FROM lan_entity_pending") == 0 &&
               device.number("SELECT COALESCE((SELECT cursor FROM lan_entity_state),-1)") ==
                   service_.head() &&
               device.rows("SELECT generation FROM lan_entity_state") ==
                   std::vector<std::string>{service_.generation()};
    }

    // ---- the comparison ------------------------------------------------------------------

    // Every row of a synced table, without the columns the export leaves out. Plan items and
    // labels that both devices made for one natural record keep their own local ids by design;
    // those ids, and the references to them, are read as the peers know them.
    std::string table_rows(Device& device, std::string_view table) {
        std::string select, order;
        int n = 0;
        for (const auto& column : device.rows("SELECT name FROM pragma_table_info('" +
                                              std::string(table) + "') ORDER BY cid")) {
            if (column == "owner_id" || column == "plan_version") continue;
            if (column == "version" && table != "habit_schedules") continue;
            std::string value = "t.\"" + column + "\"";
            const bool plan =
                column == "plan_id" || (table == "daily_plan_items" && column == "id");
            const bool label = column == "label_id" || (table == "labels" && column == "id");
            if (plan || label) value = peer_id(plan ? "daily_plan_items" : "labels", value);
            select += (n ? "," : "") + value;
            order += (n ? "," : "") + std::to_string(n + 1);
            ++n;
        }
        return store_test::dump_rows(
            device.pool(),
            "SELECT " + select + " FROM \"" + std::string(table) + "\" t ORDER BY " + order);
    }
    // The row id peers know for a local id: that of the first live entity tied to it.
    static std::string peer_id(const std::string& table, const std::string& local) {
        return "COALESCE((SELECT json_extract(e.data,'$.row.id') FROM lan_entities e WHERE "
               "e.native_table='" +
               table +
               "' AND e.deleted=0 AND "
               "json_extract(e.native_key,'$.id')=" +
               local + " ORDER BY e.id LIMIT 1)," + local + ")";
    }

    // id -> {kind, data, deleted} of the entity snapshot command.
    std::map<std::string, json> snapshot(Device& device) {
        const std::string answer = device.call("lan_entity_snapshot", json::object());
        EXPECT_FALSE(answer.starts_with("ERR:")) << answer;
        std::map<std::string, json> out;
        for (const auto& entity : json::parse(answer)) {
            out[entity["id"]] = {entity["kind"], entity["data"], entity["deleted"]};
        }
        return out;
    }
    std::map<std::string, json> service_state() {
        std::map<std::string, json> out;
        for (const auto& [id, entity] : service_.entities()) {
            out[id] = {entity["kind"], entity["data"], entity["deleted"]};
        }
        return out;
    }

    void expect_converged() {
        for (const auto& native : kNativeTables) {
            EXPECT_EQ(table_rows(*a_, native.table), table_rows(*b_, native.table))
                << "table " << native.table;
        }
        const auto on_a = snapshot(*a_);
        const auto on_b = snapshot(*b_);
        const auto on_service = service_state();
        for (const auto& [id, entity] : on_a) {
            auto other = on_b.find(id);
            EXPECT_TRUE(other != on_b.end() && other->second == entity)
                << "entity " << id << " A " << entity.dump() << " B "
                << (other == on_b.end() ? "missing" : other->second.dump());
            auto served = on_service.find(id);
            EXPECT_TRUE(served != on_service.end() && served->second == entity)
                << "entity " << id << " A " << entity.dump() << " service "
                << (served == on_service.end() ? "missing" : served->second.dump());
        }
        for (const auto& [id, entity] : on_b) {
            EXPECT_TRUE(on_a.contains(id)) << "entity " << id << " only on B " << entity.dump();
        }
        for (const auto& [id, entity] : on_service) {
            EXPECT_TRUE(on_a.contains(id))
                << "entity " << id << " only on the service " << entity.dump();
        }
        for (Device* device : {a_.get(), b_.get()}) {
            for (const auto& id : created_tasks_) {
                EXPECT_EQ(device->number("SELECT count(*) FROM tasks WHERE id='" + id + "'"), 1)
                    << "task " << id << " on " << device->name();
            }
        }
        // A plan item made on one device is there on the other under the id peers know. One
        // that met another item of its task and day (both devices planned the task for it) lives
        // on as that item and keeps no row of its own: the tables above already hold the same
        // items on both devices.
        for (const auto& id : created_items_) {
            std::set<std::string> known;
            for (Device* device : {a_.get(), b_.get()}) {
                for (const auto& peer :
                     device->rows("SELECT " + peer_id("daily_plan_items", "t.id") +
                                  " FROM daily_plan_items t WHERE t.id='" + id + "'"))
                    known.insert(peer);
            }
            EXPECT_LE(known.size(), 1u) << "plan item " << id;
            for (const auto& peer : known) {
                for (Device* device : {a_.get(), b_.get()}) {
                    EXPECT_EQ(
                        device->number("SELECT count(*) FROM daily_plan_items t WHERE " +
                                       peer_id("daily_plan_items", "t.id") + "='" + peer + "'"),
                        1)
                        << "plan item " << id << " as " << peer << " on " << device->name();
                }
            }
        }
    }

    store_test::TempDir config_home_;
    std::optional<std::string> saved_config_;
    fakes::SyncService service_{kToken};
    int port_ = 0;
    std::optional<fakes::LoopbackServices> environment_;
    std::unique_ptr<Device> a_, b_;
    std::thread restart_;

    std::mt19937_64 random_;
    int clock_ = 0;
    bool next_decision_local_ = true;
    std::set<std::string> created_tasks_, created_items_;
    int commands_run_ = 0, commands_applied_ = 0, passes_ = 0, faults_planned_ = 0,
        resolutions_ = 0, uncopied_refusals_ = 0;
    std::string last_resolution_error_;
};

TEST_F(ConvergenceTest, TwoDevicesConvergeThroughAFaultyService) {
    const std::uint64_t seed = chosen_seed();
    std::printf("convergence seed %llu (rerun with TAVRIN_SYNC_SEED=%llu)\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("TAVRIN_SYNC_SEED=" + std::to_string(seed));
    random_.seed(seed);

    std::map<std::string, int> outcomes;
    for (int round = 0; round < kFaultRounds; ++round) {
        for (Device* device : {a_.get(), b_.get()}) {
            for (int n = static_cast<int>(random_() % 4); n > 0; --n) random_command(*device);
        }
        for (Device* device : {a_.get(), b_.get()}) {
            plan_faults();
            const std::string outcome = pass(*device);
            ++outcomes[outcome.starts_with("ERR:") ? outcome : "online"];
            resolve_conflicts(*device);
        }
    }

    clear_faults();
    // Settled: each device's last pass went through (so its edits are prepared), its queue is
    // empty and it stands at the service's head.
    bool converged = false;
    std::string last_a, last_b;
    for (int n = 0; n < kSettlingPasses && !converged; ++n) {
        last_a = pass(*a_);
        last_b = pass(*b_);
        // A settled conflict leaves work for the next passes: the re-sent content, or the
        // other edits of a dropped operation, which the next preparation picks up.
        const int resolved = resolutions_;
        resolve_conflicts(*a_);
        resolve_conflicts(*b_);
        if (resolutions_ != resolved) continue;
        // A's cursor may lag behind what B just sent: one more pass of A catches up.
        if (online(last_b) && settled(*b_) && !(online(last_a) && settled(*a_))) {
            last_a = pass(*a_);
        }
        converged = online(last_a) && settled(*a_) && online(last_b) && settled(*b_);
    }
    std::printf(
        "%d commands (%d applied), %d passes, %d faults (%d refusals without a copy), %d "
        "resolutions, %zu tasks\n",
        commands_run_, commands_applied_, passes_, faults_planned_, uncopied_refusals_,
        resolutions_, created_tasks_.size());
    for (const auto& [outcome, count] : outcomes)
        std::printf("  %3d x %s\n", count, outcome.c_str());
    ASSERT_TRUE(converged) << "A: " << last_a << "\nB: " << last_b << "\npending A: "
                           << a_->number("SELECT count(*) FROM lan_entity_pending")
                           << " B: " << b_->number("SELECT count(*) FROM lan_entity_pending")
                           << "\nlast resolution error: " << last_resolution_error_;
    expect_converged();
}

}  // namespace
