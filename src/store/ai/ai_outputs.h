#pragma once
// The output objects that the resolution of an applied AI plan lists.
#include <vector>

#include "payload/json_value.h"
#include "store/ai/ai_payloads.h"

// One object per step, in plan order: `body` the step's criteria, `id`, `kind` "task" and
// `title` the step's title as sent (untrimmed).
std::vector<payload::Json> task_output_objects(const std::vector<AiTask>& tasks);
