#pragma once
// The label rows of the workspace as the page reads them.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct LabelRow {
    std::string id;
    std::string name;
};

// {id, name} per row.
std::vector<nlohmann::json> label_json(std::vector<LabelRow> rows);
