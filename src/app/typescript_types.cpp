#include "app/typescript_types.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/error_mapping.h"
#include "payload/record.h"

namespace {

using payload::KindOps;
using payload::RecordDesc;
using payload::Shape;
using payload::TaggedDesc;

// The named records and tagged actions in order of first use, each written once.
class TypeScriptWriter {
  public:
    std::string type_of(const KindOps& kind) {
        const payload::KindShape shape = kind.describe();
        switch (shape.shape) {
            case Shape::text:
                return "string";
            case Shape::boolean:
                return "boolean";
            case Shape::number:
                return "number";
            case Shape::json:
                return "unknown";
            case Shape::version_pair:
                return "[string, number]";
            case Shape::text_pair:
                return "[string, string]";
            case Shape::optional:
                return type_of(*shape.element) + " | null";
            case Shape::list: {
                const std::string element = type_of(*shape.element);
                const bool simple = element.find_first_of(" |&{") == std::string::npos;
                return simple ? element + "[]" : "Array<" + element + ">";
            }
            case Shape::record:
                return name_record(shape.record());
            case Shape::tagged:
                return name_tagged(shape.tagged());
        }
        return "unknown";
    }

    std::string declarations() const {
        std::string out;
        for (const std::string& declaration : declarations_) out += declaration + "\n";
        return out;
    }

  private:
    static std::string object_of(const RecordDesc& desc, TypeScriptWriter& writer,
                                 const std::string& indent) {
        std::string out = "{\n";
        for (const payload::FieldDesc& field : desc.fields) {
            const bool optional =
                field.defaulted || field.omit_when_absent || field.omit_when_empty;
            out += indent + "  " + std::string(field.key) + (optional ? "?: " : ": ") +
                   writer.type_of(*field.kind) + ";\n";
        }
        return out + indent + "}";
    }

    std::string variants_of(const TaggedDesc& tagged) {
        std::string out;
        for (const payload::VariantDesc& variant : tagged.variants) {
            const RecordDesc& body = variant.body();
            std::string object = object_of(body, *this, "    ");
            object.insert(2, "      " + std::string(tagged.tag_key) + ": \"" +
                                 std::string(variant.tag) + "\";\n");
            out += "\n  | " + object;
        }
        return out;
    }

    std::string claim(const void* desc, std::string_view name) {
        auto [it, fresh] = names_.emplace(std::string(name), desc);
        if (!fresh && it->second != desc) {
            throw std::runtime_error("two records are named " + std::string(name));
        }
        return fresh ? std::string(name) : std::string();
    }

    std::string name_record(const RecordDesc& desc) {
        const std::string name(desc.type_name);
        if (claim(&desc, name).empty()) return name;
        const std::size_t slot = reserve();
        std::string text;
        if (desc.flattened) {
            text = "export type " + name + " = " + object_of(desc, *this, "") + " & (" +
                   variants_of(*desc.flattened) + "\n);\n";
        } else {
            text = "export interface " + name + " " + object_of(desc, *this, "") + "\n";
        }
        declarations_[slot] = std::move(text);
        return name;
    }

    std::string name_tagged(const TaggedDesc& desc) {
        const std::string name(desc.type_name);
        if (claim(&desc, name).empty()) return name;
        const std::size_t slot = reserve();
        declarations_[slot] = "export type " + name + " =" + variants_of(desc) + ";\n";
        return name;
    }

    std::size_t reserve() {
        declarations_.emplace_back();
        return declarations_.size() - 1;
    }

    std::map<std::string, const void*> names_;
    std::vector<std::string> declarations_;
};

std::string answer_type(const CommandRow& row, TypeScriptWriter& writer) {
    if (row.answer.null) return "null";
    if (row.answer.kind) return writer.type_of(*row.answer.kind);
    return std::string(row.answer.type_text);
}

// One sentence of every row's policy, each once, in table order, as a constant list of the page.
std::string sentence_list(std::span<const CommandRow> rows, std::string_view name,
                          std::string_view ErrorPolicy::*member,
                          std::initializer_list<std::string_view> besides = {}) {
    std::vector<std::string_view> seen;
    std::string out = "export const " + std::string(name) + ": readonly string[] = [\n";
    auto add = [&](std::string_view text) {
        if (text.empty() || std::find(seen.begin(), seen.end(), text) != seen.end()) return;
        seen.push_back(text);
        out += "  " + nlohmann::json(std::string(text)).dump() + ",\n";
    };
    for (const CommandRow& row : rows) add(row.policy.*member);
    for (std::string_view text : besides) add(text);
    return out + "];\n";
}

}  // namespace

std::string command_types_text(std::span<const CommandRow> rows) {
    TypeScriptWriter writer;
    std::string args = "export interface CommandArgs {\n";
    std::string answers = "export interface CommandAnswers {\n";
    for (const CommandRow& row : rows) {
        std::string keys;
        for (const ArgKey& k : row.keys) {
            keys += (keys.empty() ? "" : "; ") + std::string(k.key) +
                    (k.kind->nullable ? "?: " : ": ") + writer.type_of(*k.kind);
        }
        args += "  " + std::string(row.name) + ": " +
                (keys.empty() ? std::string("Record<string, never>") : "{ " + keys + " }") + ";\n";
        answers += "  " + std::string(row.name) + ": " + answer_type(row, writer) + ";\n";
    }
    args += "}\n";
    answers += "}\n";
    return "// Generated by tools/generate_command_types.cpp from the command table and the "
           "payload\n"
           "// records; regenerate with `cmake --build build --target command_types`. Do not "
           "edit.\n"
           "\n" +
           writer.declarations() + args + "\n" + answers + "\n" +
           "export type CommandName = keyof CommandArgs;\n\n" +
           "// What a command answers for a failure it cannot name, whose work may have been "
           "applied,\n// or for a wait for the busy database: either way the same operation "
           "is sent again.\n" +
           sentence_list(rows, "UNCONFIRMED_TEXTS", &ErrorPolicy::fallback,
                         {kDatabaseBusySentence}) +
           "\n" +
           "// What a command answers for a version conflict.\n" +
           sentence_list(rows, "CONFLICT_TEXTS", &ErrorPolicy::conflict_sentence);
}
