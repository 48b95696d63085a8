#include "store/workspace/schedule_validation.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "time/calendar_date.h"

namespace {

StoreResult<void> check_dates(const ScheduleEntry& entry) {
    if (!entry.start && !entry.end) return {};
    if (!entry.start || !entry.end) return fail(StoreError::user("请同时设置开始和结束日期"));
    TRY(parse_iso_date(*entry.start));
    TRY(parse_iso_date(*entry.end));
    // Canonical dates order as their texts do.
    if (*entry.start > *entry.end) return fail(StoreError::user("结束日期不能早于开始日期"));
    return {};
}

// A task's predecessor list is read once; a short list is searched for a repeat directly, a long
// one through a hash set, so the test stays linear in the links either way.
class RepeatCheck {
  public:
    explicit RepeatCheck(const std::vector<std::string>& ids) : ids_(ids) {}

    // True when ids_[index] appeared before it in the list.
    bool repeated(std::size_t index) {
        const std::string_view id = ids_[index];
        if (ids_.size() <= kDirectSearch) {
            for (std::size_t i = 0; i < index; ++i) {
                if (ids_[i] == id) return true;
            }
            return false;
        }
        return !seen_.insert(id).second;
    }

  private:
    static constexpr std::size_t kDirectSearch = 8;
    const std::vector<std::string>& ids_;
    std::unordered_set<std::string_view> seen_;
};

// Where one entry's walk stands: the next predecessor to read and the repeats seen so far.
struct Frame {
    std::size_t entry = 0;
    std::size_t next = 0;
    RepeatCheck repeats;
};

enum class Walk : std::uint8_t { fresh, open, finished };

class DependencyWalk {
  public:
    explicit DependencyWalk(const std::vector<ScheduleEntry>& entries)
        : entries_(entries), state_(entries.size(), Walk::fresh) {
        index_.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) index_.emplace(entries[i].task_id, i);
    }

    // Validates the predecessors of entries_[start] and, first, of everything they depend on,
    // adding each entry it completes to the finished ones.
    StoreResult<void> validate_task_dependencies(std::size_t start) {
        TRY(enter(at(entries_[start].task_id)));
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            const ScheduleEntry& entry = entries_[frame.entry];
            if (frame.next == entry.dependencies.size()) {
                state_[frame.entry] = Walk::finished;
                stack_.pop_back();
                if (!stack_.empty()) TRY(check_order(stack_.back()));
                continue;
            }
            const std::size_t index = frame.next;
            if (frame.repeats.repeated(index)) return fail(StoreError::user("前置依赖不能重复"));
            const auto predecessor = index_.find(entry.dependencies[index]);
            if (predecessor == index_.end()) {
                return fail(StoreError::user("依赖必须是同项目叶子任务"));
            }
            if (state_[predecessor->second] == Walk::finished) {
                TRY(check_order(frame));
                continue;
            }
            // Entering may grow the stack; `frame` is not used after it.
            TRY(enter(predecessor->second));
        }
        return {};
    }

  private:
    std::size_t at(std::string_view id) const { return index_.find(id)->second; }

    StoreResult<void> enter(std::size_t entry) {
        if (state_[entry] == Walk::finished) return {};
        if (state_[entry] == Walk::open) return fail(StoreError::user("前置依赖不能形成循环"));
        state_[entry] = Walk::open;
        stack_.push_back(Frame{entry, 0, RepeatCheck(entries_[entry].dependencies)});
        return {};
    }

    // The predecessor at frame.next is validated: the task must start after it ends.
    StoreResult<void> check_order(Frame& frame) {
        const ScheduleEntry& entry = entries_[frame.entry];
        const ScheduleEntry& predecessor = entries_[at(entry.dependencies[frame.next])];
        ++frame.next;
        if (entry.start && predecessor.end && !(*entry.start > *predecessor.end)) {
            return fail(StoreError::user("排期早于前置任务完成日期，请重新预览顺延方案"));
        }
        return {};
    }

    const std::vector<ScheduleEntry>& entries_;
    std::unordered_map<std::string_view, std::size_t> index_;
    std::vector<Walk> state_;
    std::vector<Frame> stack_;
};

}  // namespace

StoreResult<void> validate_schedule_entries(const std::vector<ScheduleEntry>& entries) {
    DependencyWalk walk(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TRY(check_dates(entries[i]));
        TRY(walk.validate_task_dependencies(i));
    }
    return {};
}
