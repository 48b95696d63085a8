#pragma once
// The envelope of `content_command` and its tagged `ContentAction` (whose variants skip unknown
// keys).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/record.h"

struct Link {
    std::string target_type;
    std::string target_id;
    static const payload::RecordDesc& record_desc();
};

struct NewProject {
    std::string id;
    std::string name;
    static const payload::RecordDesc& record_desc();
};

struct Output {
    std::string id;
    std::string kind;
    std::string title;
    std::string body;
    static const payload::RecordDesc& record_desc();
};

struct ContentCapture {
    std::string id;
    std::string raw_text;
    static const payload::RecordDesc& record_desc();
};

struct ContentRecord {
    std::string id;
    std::optional<std::int64_t> expected_version;
    std::string title;
    std::string body;
    std::string record_type;
    std::vector<Link> links;
    static const payload::RecordDesc& record_desc();
};

struct ContentResolve {
    std::string capture_id;
    std::int64_t expected_version = 0;
    std::vector<Output> outputs;
    std::optional<std::string> project_id;
    std::optional<NewProject> new_project;
    static const payload::RecordDesc& record_desc();
};

struct ContentUndo {
    std::string resolution_id;
    bool keep_outputs = false;
    static const payload::RecordDesc& record_desc();
};

struct ContentContext {
    std::string project_id;
    std::optional<std::int64_t> expected_version;
    std::string definition_of_done;
    std::string blocker_text;
    std::optional<std::string> review_date;
    std::optional<std::string> next_action_task_id;
    std::string last_context;
    std::string restart_hint;
    std::string waiting_note;
    static const payload::RecordDesc& record_desc();
};

struct ContentAction
    : std::variant<ContentCapture, ContentRecord, ContentResolve, ContentUndo, ContentContext> {
    using variant_type =
        std::variant<ContentCapture, ContentRecord, ContentResolve, ContentUndo, ContentContext>;
    using variant_type::variant_type;
    static const payload::TaggedDesc& tagged_desc();
};

struct ContentCommand {
    std::string operation_id;
    std::string occurred_at;
    ContentAction action;
    static const payload::RecordDesc& record_desc();
};
