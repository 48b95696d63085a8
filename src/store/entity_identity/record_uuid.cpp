#include "store/entity_identity/record_uuid.h"

#include "platform/uuid.h"
#include "store/json_values.h"

std::string record_name_text(std::string_view prefix, const nlohmann::json& value) {
    std::string name = "tavrin:";
    name.append(prefix);
    name.push_back(':');
    name.append(compact_json(value));
    return name;
}

std::string derive_record_uuid(std::string_view prefix, const nlohmann::json& value) {
    return uuid_v5(kUrlNamespaceId, record_name_text(prefix, value));
}
