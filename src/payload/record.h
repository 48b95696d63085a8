#pragma once
// The declarative record engine. A record type declares, once, its fields in declaration order
// (JSON key, kind taken from the C++ member type, defaulted or not, left out when absent or
// empty), whether unknown keys are refused (closed) or skipped (open), and its type name. That
// one declaration drives the object form, the array form, the unknown-key list and both
// writers (declaration-order text and key-order value).
//
//   struct InboxCommand {
//       std::string operation_id; ...
//       static const payload::RecordDesc& record_desc();
//   };
//   const payload::RecordDesc& InboxCommand::record_desc() {
//       static const payload::FieldDesc fields[] = {
//           payload::field<&InboxCommand::operation_id>("operationId"), ...};
//       static const payload::RecordDesc desc = payload::closed_record("InboxCommand", fields);
//       return desc;
//   }
//
// Member kinds: std::string (text), bool, std::int64_t (i64), std::uint32_t (u32),
// std::uint64_t (usize), payload::Json (free value), std::optional<X>, std::vector<X>,
// std::pair<std::string, std::int64_t> and std::pair<std::string, std::string> (pairs given as
// two-element arrays), records (a static record_desc()) and tagged actions (a static
// tagged_desc(), deriving from std::variant of their variant bodies).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "payload/decode_error.h"
#include "payload/json_value.h"

namespace payload {

class TextReader;
class JsonWriter;

// Where a value comes from: an argument or held value, or the buffered body of a tagged record
// (whose nested arrays that run long say "N elements in sequence" and whose variant tags may
// be given by position).
enum class Mode : std::uint8_t { held, buffered };

struct RecordDesc;
struct TaggedDesc;
struct KindOps;

// What a kind is, for the page's generated TypeScript types.
enum class Shape : std::uint8_t {
    text,
    boolean,
    number,
    json,
    version_pair,  // [text, number]
    text_pair,     // [text, text]
    optional,
    list,
    record,
    tagged,
};
struct KindShape {
    Shape shape;
    const KindOps* element = nullptr;  // of an optional or a list
    const RecordDesc& (*record)() = nullptr;
    const TaggedDesc& (*tagged)() = nullptr;
};

struct KindOps {
    Fault (*from_value)(const Json& value, Mode mode, void* out);
    Fault (*from_text)(TextReader& reader, void* out);
    void (*write)(JsonWriter& writer, const void* in);
    Json (*to_value)(const void* in);
    // Null and a missing key both give "no value".
    bool nullable;
    bool (*absent)(const void* in);
    bool (*empty)(const void* in);
    KindShape (*describe)();
};

struct FieldDesc {
    std::string_view key;
    const KindOps* kind;
    void* (*member)(void* record);
    const void* (*cmember)(const void* record);
    // A missing key (or a missing tail element of the array form) takes the member's initial
    // value instead of failing.
    bool defaulted = false;
    // Writers leave the key out when the field holds no value / an empty list.
    bool omit_when_absent = false;
    bool omit_when_empty = false;
};

struct RecordDesc {
    std::string_view type_name;  // "CaptureCommand", "ViewAction::Delete"
    std::string expecting;       // "struct CaptureCommand", "struct variant ViewAction::Delete"
    std::span<const FieldDesc> fields;
    std::vector<std::string_view> keys;  // the fields' keys, for messages
    bool open = false;                   // unknown keys are skipped
    bool array_form = true;
    // A tagged action whose tag and fields stand beside the record's own keys.
    const TaggedDesc* flattened = nullptr;
    void* (*flattened_member)(void* record) = nullptr;
    const void* (*flattened_cmember)(const void* record) = nullptr;
};

struct VariantDesc {
    std::string_view tag;
    const RecordDesc& (*body)();
    void* (*emplace)(void* action);
    const void* (*get)(const void* action);
};

struct TaggedDesc {
    std::string_view type_name;  // "RecurrenceAction"
    std::string_view tag_key;    // "type" or "kind"
    std::string expecting;       // "internally tagged enum RecurrenceAction"
    std::vector<VariantDesc> variants;
    std::vector<std::string_view> tags;
    std::size_t (*index)(const void* action);
};

// ---- the engine (payload/record.cpp) ----
Fault record_from_value(const RecordDesc& desc, const Json& value, Mode mode, void* out);
Fault record_from_text(const RecordDesc& desc, TextReader& reader, void* out);
Fault tagged_from_value(const TaggedDesc& desc, const Json& value, Mode mode, void* out);
Fault tagged_from_text(const TaggedDesc& desc, TextReader& reader, void* out);
void write_record(JsonWriter& w, const RecordDesc& desc, const void* in);
void write_tagged(JsonWriter& w, const TaggedDesc& desc, const void* in);
Json record_to_value(const RecordDesc& desc, const void* in);
Json tagged_to_value(const TaggedDesc& desc, const void* in);
// Decodes a record from entries already set aside (key order as given, duplicates possible).
using Entries = std::vector<std::pair<std::string_view, const Json*>>;
Fault record_from_entries(const RecordDesc& desc, const Entries& entries, Mode mode, void* out);

// ---- kinds of the member types ----
// A type declared elsewhere (a row record, say) gets its declaration by specialising
// RecordTraits<T> with `static const RecordDesc& desc();`.
template <class T>
struct RecordTraits {};

template <class T>
concept OwnRecord = requires {
    { T::record_desc() } -> std::same_as<const RecordDesc&>;
};
template <class T>
concept Record = OwnRecord<T> || requires {
    { RecordTraits<T>::desc() } -> std::same_as<const RecordDesc&>;
};

template <Record T>
const RecordDesc& record_desc_of() {
    if constexpr (OwnRecord<T>) {
        return T::record_desc();
    } else {
        return RecordTraits<T>::desc();
    }
}
template <class T>
concept Tagged = requires {
    { T::tagged_desc() } -> std::same_as<const TaggedDesc&>;
};

template <class T>
struct Kind;  // specialised below; Kind<T>::ops is the KindOps of T

namespace detail {
template <class T>
bool never(const void*) {
    return false;
}
Fault text_from_value(const Json& v, Mode, void* out);
Fault text_from_text(TextReader& r, void* out);
void text_write(JsonWriter& w, const void* in);
Json text_to_value(const void* in);
Fault bool_from_value(const Json& v, Mode, void* out);
Fault bool_from_text(TextReader& r, void* out);
void bool_write(JsonWriter& w, const void* in);
Json bool_to_value(const void* in);
Fault i64_from_value(const Json& v, Mode, void* out);
Fault i64_from_text(TextReader& r, void* out);
void i64_write(JsonWriter& w, const void* in);
Json i64_to_value(const void* in);
Fault u32_from_value(const Json& v, Mode, void* out);
Fault u32_from_text(TextReader& r, void* out);
void u32_write(JsonWriter& w, const void* in);
Json u32_to_value(const void* in);
Fault u64_from_value(const Json& v, Mode, void* out);
Fault u64_from_text(TextReader& r, void* out);
void u64_write(JsonWriter& w, const void* in);
Json u64_to_value(const void* in);
Fault json_from_value(const Json& v, Mode, void* out);
Fault json_from_text(TextReader& r, void* out);
void json_write(JsonWriter& w, const void* in);
Json json_to_value(const void* in);
Fault version_pair_from_value(const Json& v, Mode, void* out);
Fault version_pair_from_text(TextReader& r, void* out);
void version_pair_write(JsonWriter& w, const void* in);
Json version_pair_to_value(const void* in);
Fault text_pair_from_value(const Json& v, Mode, void* out);
Fault text_pair_from_text(TextReader& r, void* out);
void text_pair_write(JsonWriter& w, const void* in);
Json text_pair_to_value(const void* in);

// Optional values: null gives none. (Text: 'n' must begin null.)
bool is_null_value(const Json& v);
Fault text_peek_null(TextReader& r, bool& is_null);
void write_null(JsonWriter& w);
// Lists.
Fault list_begin_value(const Json& v, std::size_t& size);
Fault list_begin_text(TextReader& r);
Fault list_next_text(TextReader& r, bool& first, bool& has);
Fault list_end_text(TextReader& r);
void list_write_open(JsonWriter& w);
void list_write_sep(JsonWriter& w);
void list_write_close(JsonWriter& w);
// Room reserved before reading a list from a value: at most 1 MiB of element storage.
inline std::size_t list_reserve(std::size_t size, std::size_t element_size) {
    const std::size_t cap = (std::size_t{1} << 20) / (element_size ? element_size : 1);
    return size < cap ? size : cap;
}
template <Shape S>
KindShape simple_shape() {
    return KindShape{S};
}
}  // namespace detail

#define PAYLOAD_SIMPLE_KIND(T, name, shape)                               \
    template <>                                                           \
    struct Kind<T> {                                                      \
        static constexpr KindOps ops{detail::name##_from_value,           \
                                     detail::name##_from_text,            \
                                     detail::name##_write,                \
                                     detail::name##_to_value,             \
                                     false,                               \
                                     detail::never<T>,                    \
                                     detail::never<T>,                    \
                                     detail::simple_shape<Shape::shape>}; \
    };
PAYLOAD_SIMPLE_KIND(std::string, text, text)
PAYLOAD_SIMPLE_KIND(bool, bool, boolean)
PAYLOAD_SIMPLE_KIND(std::int64_t, i64, number)
PAYLOAD_SIMPLE_KIND(std::uint32_t, u32, number)
PAYLOAD_SIMPLE_KIND(std::uint64_t, u64, number)
PAYLOAD_SIMPLE_KIND(Json, json, json)
using VersionPair = std::pair<std::string, std::int64_t>;
using TextPair = std::pair<std::string, std::string>;
PAYLOAD_SIMPLE_KIND(VersionPair, version_pair, version_pair)
PAYLOAD_SIMPLE_KIND(TextPair, text_pair, text_pair)
#undef PAYLOAD_SIMPLE_KIND

template <Record T>
struct Kind<T> {
    static Fault from_value(const Json& v, Mode m, void* out) {
        return record_from_value(record_desc_of<T>(), v, m, out);
    }
    static Fault from_text(TextReader& r, void* out) {
        return record_from_text(record_desc_of<T>(), r, out);
    }
    static void write(JsonWriter& w, const void* in) { write_record(w, record_desc_of<T>(), in); }
    static Json to_value(const void* in) { return record_to_value(record_desc_of<T>(), in); }
    static KindShape describe() { return KindShape{Shape::record, nullptr, &record_desc_of<T>}; }
    static constexpr KindOps ops{from_value,       from_text,        write,   to_value, false,
                                 detail::never<T>, detail::never<T>, describe};
};

template <Tagged T>
struct Kind<T> {
    static Fault from_value(const Json& v, Mode m, void* out) {
        return tagged_from_value(T::tagged_desc(), v, m, out);
    }
    static Fault from_text(TextReader& r, void* out) {
        return tagged_from_text(T::tagged_desc(), r, out);
    }
    static void write(JsonWriter& w, const void* in) { write_tagged(w, T::tagged_desc(), in); }
    static Json to_value(const void* in) { return tagged_to_value(T::tagged_desc(), in); }
    static KindShape describe() {
        return KindShape{Shape::tagged, nullptr, nullptr, &T::tagged_desc};
    }
    static constexpr KindOps ops{from_value,       from_text,        write,   to_value, false,
                                 detail::never<T>, detail::never<T>, describe};
};

template <class X>
struct Kind<std::optional<X>> {
    using T = std::optional<X>;
    static Fault from_value(const Json& v, Mode m, void* out) {
        auto& o = *static_cast<T*>(out);
        if (detail::is_null_value(v)) {
            o.reset();
            return nullptr;
        }
        return Kind<X>::ops.from_value(v, m, &o.emplace());
    }
    static Fault from_text(TextReader& r, void* out) {
        auto& o = *static_cast<T*>(out);
        bool is_null = false;
        if (auto f = detail::text_peek_null(r, is_null)) return f;
        if (is_null) {
            o.reset();
            return nullptr;
        }
        return Kind<X>::ops.from_text(r, &o.emplace());
    }
    static void write(JsonWriter& w, const void* in) {
        const auto& o = *static_cast<const T*>(in);
        if (o) {
            Kind<X>::ops.write(w, &*o);
        } else {
            detail::write_null(w);
        }
    }
    static Json to_value(const void* in) {
        const auto& o = *static_cast<const T*>(in);
        return o ? Kind<X>::ops.to_value(&*o) : Json();
    }
    static bool absent(const void* in) { return !static_cast<const T*>(in)->has_value(); }
    static KindShape describe() { return KindShape{Shape::optional, &Kind<X>::ops}; }
    static constexpr KindOps ops{from_value, from_text,        write,   to_value, true,
                                 absent,     detail::never<T>, describe};
};

template <class X>
struct Kind<std::vector<X>> {
    using T = std::vector<X>;
    static Fault from_value(const Json& v, Mode m, void* out) {
        auto& list = *static_cast<T*>(out);
        std::size_t size = 0;
        if (auto f = detail::list_begin_value(v, size)) return f;
        list.clear();
        list.reserve(detail::list_reserve(size, sizeof(X)));
        for (const Json& e : v) {
            list.emplace_back();
            if (auto f = Kind<X>::ops.from_value(e, m, &list.back())) return f;
        }
        return nullptr;
    }
    static Fault from_text(TextReader& r, void* out) {
        auto& list = *static_cast<T*>(out);
        list.clear();
        if (auto f = detail::list_begin_text(r)) return f;
        bool first = true;
        for (;;) {
            bool has = false;
            if (auto f = detail::list_next_text(r, first, has)) return f;
            if (!has) break;
            list.emplace_back();
            if (auto f = Kind<X>::ops.from_text(r, &list.back())) return f;
        }
        return detail::list_end_text(r);
    }
    static void write(JsonWriter& w, const void* in) {
        const auto& list = *static_cast<const T*>(in);
        detail::list_write_open(w);
        bool first = true;
        for (const X& e : list) {
            if (!first) detail::list_write_sep(w);
            first = false;
            Kind<X>::ops.write(w, &e);
        }
        detail::list_write_close(w);
    }
    static Json to_value(const void* in) {
        const auto& list = *static_cast<const T*>(in);
        Json arr = Json::array();
        auto& a = arr.get_ref<Json::array_t&>();
        a.reserve(list.size());
        for (const X& e : list) a.push_back(Kind<X>::ops.to_value(&e));
        return arr;
    }
    static bool empty(const void* in) { return static_cast<const T*>(in)->empty(); }
    static KindShape describe() { return KindShape{Shape::list, &Kind<X>::ops}; }
    static constexpr KindOps ops{from_value, from_text,        write, to_value,
                                 false,      detail::never<T>, empty, describe};
};

// ---- declaring fields ----
template <class M>
struct member_traits;
template <class C, class T>
struct member_traits<T C::*> {
    using record = C;
    using type = T;
};

template <auto Member>
void* member_of(void* rec) {
    using Tr = member_traits<decltype(Member)>;
    return &(static_cast<typename Tr::record*>(rec)->*Member);
}
template <auto Member>
const void* cmember_of(const void* rec) {
    using Tr = member_traits<decltype(Member)>;
    return &(static_cast<const typename Tr::record*>(rec)->*Member);
}

struct FieldFlags {
    bool defaulted = false;
    bool omit_when_absent = false;
    bool omit_when_empty = false;
};
inline constexpr FieldFlags defaulted{true, false, false};
// Defaulted to "no value" and left out of the written text when it holds none.
inline constexpr FieldFlags defaulted_omitted{true, true, false};
inline constexpr FieldFlags omitted_when_absent{false, true, false};
inline constexpr FieldFlags defaulted_omitted_when_empty{true, false, true};

template <auto Member>
constexpr FieldDesc field(std::string_view key, FieldFlags flags = {}) {
    using T = typename member_traits<decltype(Member)>::type;
    return FieldDesc{key,
                     &Kind<T>::ops,
                     &member_of<Member>,
                     &cmember_of<Member>,
                     flags.defaulted,
                     flags.omit_when_absent,
                     flags.omit_when_empty};
}

RecordDesc closed_record(std::string_view type_name, std::span<const FieldDesc> fields);
RecordDesc open_record(std::string_view type_name, std::span<const FieldDesc> fields);
// A variant body: "struct variant {action}::{variant}"; closed unless `open`.
RecordDesc variant_body(std::string_view action, std::string_view variant,
                        std::span<const FieldDesc> fields, bool open = false);

// A record whose tagged member stands flattened beside its own keys (no array form).
template <auto Member>
RecordDesc flattened_record(std::string_view type_name, std::span<const FieldDesc> fields) {
    using T = typename member_traits<decltype(Member)>::type;
    RecordDesc d = closed_record(type_name, fields);
    d.array_form = false;
    d.flattened = &T::tagged_desc();
    d.flattened_member = &member_of<Member>;
    d.flattened_cmember = &cmember_of<Member>;
    return d;
}

// ---- declaring tagged actions ----
template <class A, std::size_t I>
void* emplace_variant(void* action) {
    auto& v = static_cast<typename A::variant_type&>(*static_cast<A*>(action));
    return &v.template emplace<I>();
}
template <class A, std::size_t I>
const void* get_variant(const void* action) {
    const auto& v = static_cast<const typename A::variant_type&>(*static_cast<const A*>(action));
    return &std::get<I>(v);
}
template <class A>
std::size_t variant_index(const void* action) {
    return static_cast<const typename A::variant_type&>(*static_cast<const A*>(action)).index();
}

template <class A, std::size_t I>
VariantDesc variant_entry(std::string_view tag) {
    using Body = std::variant_alternative_t<I, typename A::variant_type>;
    return VariantDesc{tag, &record_desc_of<Body>, &emplace_variant<A, I>, &get_variant<A, I>};
}

template <class A, std::size_t... I>
TaggedDesc tagged_action_impl(std::string_view type_name, std::string_view tag_key,
                              std::span<const std::string_view> tags, std::index_sequence<I...>) {
    TaggedDesc d;
    d.type_name = type_name;
    d.tag_key = tag_key;
    d.expecting = "internally tagged enum " + std::string(type_name);
    d.variants = {variant_entry<A, I>(tags[I])...};
    d.tags.assign(tags.begin(), tags.end());
    d.index = &variant_index<A>;
    return d;
}

// `A` derives from `variant_type` (a std::variant of the variant bodies, in declaration
// order); `tags` are their tag texts in the same order.
template <class A>
TaggedDesc tagged_action(std::string_view type_name, std::string_view tag_key,
                         std::span<const std::string_view> tags) {
    constexpr std::size_t n = std::variant_size_v<typename A::variant_type>;
    return tagged_action_impl<A>(type_name, tag_key, tags, std::make_index_sequence<n>{});
}

}  // namespace payload
