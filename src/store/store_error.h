#pragma once
// The one error type of every store operation. It needs nothing of the project, so every layer
// (time, payload, store, app) can return it.
//
// An error has a kind and renders to one full text, which is what the storage-error log
// classifies and what the commands map:
//   user            "USER:" + a sentence the page may show
//   state_conflict  "STATE_CONFLICT", or "STATE_CONFLICT:" + a detail
//   code            another upper-case code ("SUMMARY_TASK", "PLAN_CONFLICT", ...), or code + ":" +
//   detail technical       any other text (database texts, "Invalid identifier", ...)
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <utility>

class StoreError {
  public:
    enum class Kind : unsigned char { user, state_conflict, code, technical };

    static StoreError user(std::string_view sentence) {
        return StoreError(Kind::user, std::string(kUserPrefix) + std::string(sentence), 0);
    }
    static StoreError state_conflict() { return coded(kStateConflict); }
    static StoreError state_conflict(std::string_view detail) {
        return coded(kStateConflict, detail);
    }
    // An upper-case code of its own, bare or with a detail after a colon.
    static StoreError coded(std::string_view code) {
        return StoreError(kind_of_code(code), std::string(code), code.size());
    }
    static StoreError coded(std::string_view code, std::string_view detail) {
        std::string text(code);
        text += ':';
        text += detail;
        return StoreError(kind_of_code(code), std::move(text), code.size());
    }
    static StoreError technical(std::string text) {
        return StoreError(Kind::technical, std::move(text), 0);
    }
    // Reads a full text back into its kind: the inverse of `text()`, for texts that come from
    // elsewhere in one piece (a stored or forwarded error text).
    static StoreError from_text(std::string text);

    Kind kind() const { return kind_; }
    // The full text, exactly as logged and compared.
    const std::string& text() const { return text_; }
    // The user sentence without its prefix; empty for the other kinds.
    std::string_view sentence() const {
        return kind_ == Kind::user ? std::string_view(text_).substr(kUserPrefix.size())
                                   : std::string_view();
    }
    // The upper-case code ("STATE_CONFLICT", "SUMMARY_TASK"); empty for user and technical.
    std::string_view code() const { return std::string_view(text_).substr(0, code_length_); }
    // The detail after "CODE:"; empty for a bare code and for the other kinds.
    std::string_view detail() const {
        if (code_length_ == 0 || code_length_ >= text_.size()) return {};
        return std::string_view(text_).substr(code_length_ + 1);
    }
    bool is_user() const { return kind_ == Kind::user; }
    // True for exactly this code, without a detail.
    bool is_bare(std::string_view code) const { return code_length_ != 0 && text_ == code; }
    // True for this code, bare or with a detail.
    bool has_code(std::string_view code) const { return code_length_ != 0 && this->code() == code; }

    static constexpr std::string_view kUserPrefix = "USER:";
    static constexpr std::string_view kStateConflict = "STATE_CONFLICT";

  private:
    StoreError(Kind kind, std::string text, std::size_t code_length)
        : kind_(kind), code_length_(code_length), text_(std::move(text)) {}
    static Kind kind_of_code(std::string_view code) {
        return code == kStateConflict ? Kind::state_conflict : Kind::code;
    }

    Kind kind_;
    std::size_t code_length_;
    std::string text_;
};

// An upper-case code is one or more of A-Z, 0-9 and '_', starting with a letter.
inline bool is_error_code(std::string_view text) {
    if (text.empty() || text[0] < 'A' || text[0] > 'Z') return false;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

inline StoreError StoreError::from_text(std::string text) {
    const std::string_view view(text);
    if (view.starts_with(kUserPrefix)) return StoreError(Kind::user, std::move(text), 0);
    const std::string_view head = view.substr(0, view.find(':'));
    // A code needs an underscore or stands alone as a known code: "Invalid identifier" and
    // database texts never qualify, "STATE_CONFLICT" and "DATABASE_CORRUPT" do.
    if (is_error_code(head) && head.find('_') != std::string_view::npos) {
        // Both are taken before `text` moves: `head` points into it.
        const std::size_t length = head.size();
        const Kind kind = kind_of_code(head);
        return StoreError(kind, std::move(text), length);
    }
    return StoreError(Kind::technical, std::move(text), 0);
}

// The refusal of a schema trigger that carries a sentence for the user, as "USER:" + that
// sentence; any other text unchanged. The database's text ends with the trigger's message after
// its last ") "; the database's own messages, and the triggers' technical ones, are English, so a
// message that begins with any other character (the triggers' Chinese sentences) is the user's.
inline std::string trigger_message_rule(std::string text) {
    const auto cut = text.rfind(") ");
    std::string_view message = text;
    if (cut != std::string::npos) message.remove_prefix(cut + 2);
    if (!message.empty() && static_cast<unsigned char>(message.front()) >= 0x80) {
        return std::string(StoreError::kUserPrefix) + std::string(message);
    }
    return text;
}

// The database's text of a trigger's RAISE(ABORT) (SQLITE_CONSTRAINT_TRIGGER), up to the message.
inline constexpr std::string_view kTriggerRefusalPrefix =
    "error returned from database: (code: 1811) ";

// A trigger's refusal read through `trigger_message_rule`: its sentence becomes a user refusal,
// so that the command answers it as the definite refusal it is. Every other error unchanged.
inline StoreError trigger_refusal_as_user(StoreError error) {
    if (error.kind() != StoreError::Kind::technical ||
        !error.text().starts_with(kTriggerRefusalPrefix)) {
        return error;
    }
    std::string text = trigger_message_rule(error.text());
    if (text == error.text()) return error;
    return StoreError::from_text(std::move(text));
}

template <class T>
using StoreResult = tl::expected<T, StoreError>;

inline tl::unexpected<StoreError> fail(StoreError error) {
    return tl::unexpected(std::move(error));
}

// A technical failure with this text, or a text of one of the other forms read back into its
// kind (kept for texts that arrive whole).
inline tl::unexpected<StoreError> store_failure(std::string text) {
    return tl::unexpected(StoreError::from_text(std::move(text)));
}

namespace store_error_detail {
template <class T, class E>
T unwrap(tl::expected<T, E>&& result) {
    return std::move(*result);
}
template <class E>
void unwrap(tl::expected<void, E>&&) {}
}  // namespace store_error_detail

// Evaluates a StoreResult-like expression; on failure returns its error from the enclosing
// function, else yields its value (nothing for a void result).
//   auto row = TRY(read_row(connection, id));
//   TRY(run_statement(connection, kInsert, id));
#define TRY(...)                                                                   \
    ({                                                                             \
        auto try_result_ = (__VA_ARGS__);                                          \
        if (!try_result_) return ::tl::unexpected(std::move(try_result_).error()); \
        ::store_error_detail::unwrap(std::move(try_result_));                      \
    })
