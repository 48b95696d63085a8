#include "store/row_records.h"

std::vector<TrashTaskRow> trash_selection(const std::vector<TrashTaskRow>& rows,
                                          const std::set<std::string>& chosen_ids) {
    std::vector<TrashTaskRow> picked;
    for (const auto& row : rows) {
        const bool chosen = chosen_ids.count(row.id) != 0 ||
                            (row.parent_task_id && chosen_ids.count(*row.parent_task_id) != 0);
        if (chosen) picked.push_back(row);
    }
    return picked;
}
