#pragma once
// Checks a project's whole Gantt plan before it replaces the stored one: paired and ordered
// dates, and predecessor links that name leaves of the plan once each, form no cycle and let
// every task start after each of its predecessors has ended.
#include <vector>

#include "store/store_error.h"
#include "store/workspace/workspace_payloads.h"

// Goes through the entries in list order: first an entry's dates, then its predecessors, depth
// first, each entry's links walked once however many tasks depend on it. The first failure met
// in that order is answered: "USER:请同时设置开始和结束日期", the date parser's text,
// "USER:结束日期不能早于开始日期", "USER:前置依赖不能形成循环", "USER:前置依赖不能重复",
// "USER:依赖必须是同项目叶子任务" or "USER:排期早于前置任务完成日期，请重新预览顺延方案".
// The entries name distinct tasks (the caller has checked the set against the project's
// leaves). The walk keeps its own stack, so a long chain of predecessors needs no deep call
// stack; time and memory grow linearly with the entries plus their links.
StoreResult<void> validate_schedule_entries(const std::vector<ScheduleEntry>& entries);
