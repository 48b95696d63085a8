#pragma once
// The core set up over temporary directories and called through the in-process dispatcher, with
// the workspace database and the storage-error log at hand for checks.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "store/database_handle.h"
#include "store/store_fixture.h"

namespace planning_test {

class CommandFixture : public AppFixture {
  protected:
    void SetUp() override {
        state_ptr_ = &start();
        auto database = database_handle(state_ptr_->database);
        ASSERT_TRUE(database) << database.error().text();
        db_ = *database;
    }

    // The answer text of a call, or "ERR:" and the error text.
    std::string call(std::string_view name, const std::string& args) {
        auto answer = dispatch_and_wait(*state_ptr_, name, args);
        EXPECT_TRUE(answer.handled) << name;
        return answer.result ? *answer.result : "ERR:" + answer.result.error();
    }

    void sql(std::string text) {
        replace_owner(text);
        EXPECT_EQ(store_test::exec(*db_->pool, text), "") << text;
    }
    std::string text(std::string query) {
        replace_owner(query);
        return store_test::query_text(*db_->pool, query);
    }
    std::int64_t number(std::string query) {
        replace_owner(query);
        return store_test::query_integer(*db_->pool, query);
    }

    // The storage-error log's records, oldest first.
    std::vector<nlohmann::json> log_lines() {
        std::vector<nlohmann::json> lines;
        std::ifstream in(state_ptr_->database.log_file);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }

    AppState* state_ptr_ = nullptr;
    OpenDatabase* db_ = nullptr;

  private:
    void replace_owner(std::string& text) const {
        for (auto at = text.find("$OWNER"); at != std::string::npos; at = text.find("$OWNER")) {
            text.replace(at, 6, db_->owner_id);
        }
    }
};

}  // namespace planning_test
