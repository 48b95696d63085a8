#include "store/workspace/schedule_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string id(int n) { return "T" + std::to_string(n); }

// T0 waits for T1, T1 for T2, ..., listed from T0 on, so the first walk goes the whole depth.
std::vector<ScheduleEntry> chain(int length) {
    std::vector<ScheduleEntry> entries(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        entries[i].task_id = id(i);
        if (i + 1 < length) entries[i].dependencies.push_back(id(i + 1));
    }
    return entries;
}

std::string answer(const std::vector<ScheduleEntry>& entries) {
    const auto result = validate_schedule_entries(entries);
    return result ? "ok" : result.error().text();
}

TEST(ScheduleValidation, WalksLongChainsWithoutDeepCalls) {
    constexpr int kLength = 100000;
    auto entries = chain(kLength);
    EXPECT_EQ(answer(entries), "ok");

    // Deep in the chain each task must start after the task it waits for has ended.
    entries[kLength - 2].start = entries[kLength - 2].end = "2026-01-02";
    entries[kLength - 1].start = entries[kLength - 1].end = "2026-01-01";
    EXPECT_EQ(answer(entries), "ok");
    entries[kLength - 2].start = "2026-01-01";
    EXPECT_EQ(answer(entries), "USER:排期早于前置任务完成日期，请重新预览顺延方案");

    auto loop = chain(kLength);
    loop.back().dependencies.push_back(id(0));
    EXPECT_EQ(answer(loop), "USER:前置依赖不能形成循环");
}

TEST(ScheduleValidation, ChecksEachEntrysDatesBeforeItsLinksInListOrder) {
    // T1's bad dates come after T0's walk has gone through T1 without looking at them.
    auto entries = chain(3);
    entries[1].start = "2026-01-05";
    EXPECT_EQ(answer(entries), "USER:请同时设置开始和结束日期");
    entries[0].dependencies.push_back(id(5));
    EXPECT_EQ(answer(entries), "USER:依赖必须是同项目叶子任务");

    // A predecessor shared by many is walked once; a repeat in a long list is still found.
    std::vector<ScheduleEntry> fan(40);
    for (int i = 0; i < 40; ++i) {
        fan[i].task_id = id(i);
        if (i > 0) fan[0].dependencies.push_back(id(i));
    }
    EXPECT_EQ(answer(fan), "ok");
    fan[0].dependencies.push_back(id(17));
    EXPECT_EQ(answer(fan), "USER:前置依赖不能重复");
}

}  // namespace
