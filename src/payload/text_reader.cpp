#include "payload/text_reader.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "payload/utf8.h"

namespace payload {

std::string_view syntax_message(SyntaxCode code) {
    switch (code) {
        case SyntaxCode::eof_list:
            return "EOF while parsing a list";
        case SyntaxCode::eof_object:
            return "EOF while parsing an object";
        case SyntaxCode::eof_string:
            return "EOF while parsing a string";
        case SyntaxCode::eof_value:
            return "EOF while parsing a value";
        case SyntaxCode::expected_colon:
            return "expected `:`";
        case SyntaxCode::expected_list_comma_or_end:
            return "expected `,` or `]`";
        case SyntaxCode::expected_object_comma_or_end:
            return "expected `,` or `}`";
        case SyntaxCode::expected_ident:
            return "expected ident";
        case SyntaxCode::expected_value:
            return "expected value";
        case SyntaxCode::invalid_escape:
            return "invalid escape";
        case SyntaxCode::invalid_number:
            return "invalid number";
        case SyntaxCode::number_out_of_range:
            return "number out of range";
        case SyntaxCode::invalid_unicode_code_point:
            return "invalid unicode code point";
        case SyntaxCode::control_character:
            return "control character (\\u0000-\\u001F) found while parsing a string";
        case SyntaxCode::key_must_be_a_string:
            return "key must be a string";
        case SyntaxCode::lone_leading_surrogate:
            return "lone leading surrogate in hex escape";
        case SyntaxCode::trailing_comma:
            return "trailing comma";
        case SyntaxCode::trailing_characters:
            return "trailing characters";
        case SyntaxCode::unexpected_end_of_hex_escape:
            return "unexpected end of hex escape";
        case SyntaxCode::recursion_limit_exceeded:
            return "recursion limit exceeded";
    }
    return "invalid JSON";
}

std::string JsonNumber::describe() const {
    switch (kind) {
        case Kind::unsigned_integer:
            return describe_unsigned(u);
        case Kind::negative_integer:
            return describe_integer(i);
        case Kind::floating:
            return describe_float(f);
    }
    return {};
}

Json JsonNumber::to_json() const {
    switch (kind) {
        case Kind::unsigned_integer:
            return Json(u);
        case Kind::negative_integer:
            return Json(i);
        case Kind::floating:
            return Json(f);
    }
    return Json();
}

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether a literal whose conversion is out of range is too large (not too small): its decimal
// magnitude, from the digits and the exponent, is at least 1.
bool literal_overflows(std::string_view lit) {
    std::size_t i = 0;
    long long int_digits = 0;
    bool seen_nonzero = false;
    while (i < lit.size() && is_digit(lit[i])) {
        if (lit[i] != '0' || seen_nonzero) {
            seen_nonzero = true;
            ++int_digits;
        }
        ++i;
    }
    long long magnitude = 0;
    if (int_digits > 0) {
        magnitude = int_digits - 1;
    } else {
        long long zeros = 0;
        if (i < lit.size() && lit[i] == '.') {
            ++i;
            while (i < lit.size() && lit[i] == '0') {
                ++zeros;
                ++i;
            }
            if (i >= lit.size() || !is_digit(lit[i])) return false;  // all zero
        } else {
            return false;
        }
        magnitude = -(zeros + 1);
    }
    auto e = lit.find_first_of("eE");
    if (e != std::string_view::npos) {
        std::size_t k = e + 1;
        bool neg = false;
        if (k < lit.size() && (lit[k] == '+' || lit[k] == '-')) neg = lit[k++] == '-';
        long long exp = 0;
        for (; k < lit.size(); ++k) {
            if (exp < 1'000'000'000) exp = exp * 10 + (lit[k] - '0');
        }
        magnitude += neg ? -exp : exp;
    }
    return magnitude >= 0;
}

}  // namespace

int TextReader::peek_ws() {
    while (index_ < text_.size()) {
        const char c = text_[index_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
            return static_cast<unsigned char>(c);
        }
        ++index_;
    }
    return -1;
}

Fault TextReader::error(SyntaxCode code) const {
    return fault_at(std::string(syntax_message(code)), index_);
}

Fault TextReader::peek_error(SyntaxCode code) const {
    const std::size_t at = index_ + 1 < text_.size() ? index_ + 1 : text_.size();
    return fault_at(std::string(syntax_message(code)), at);
}

Fault TextReader::fix(Fault f) const {
    if (f && f->index == no_position) f->index = index_;
    return f;
}

Fault TextReader::enter() {
    if (--remaining_depth_ == 0) {
        ++remaining_depth_;
        return peek_error(SyntaxCode::recursion_limit_exceeded);
    }
    return nullptr;
}

Fault TextReader::decode_hex_escape(std::uint16_t& out) {
    if (index_ + 4 > text_.size()) {
        index_ = text_.size();
        return error(SyntaxCode::eof_string);
    }
    unsigned n = 0;
    for (int k = 0; k < 4; ++k) {
        const int v = hex_value(static_cast<unsigned char>(text_[index_]));
        ++index_;
        if (v < 0) return error(SyntaxCode::invalid_escape);
        n = (n << 4) + static_cast<unsigned>(v);
    }
    out = static_cast<std::uint16_t>(n);
    return nullptr;
}

Fault TextReader::parse_unicode_escape(std::string& out) {
    std::uint16_t n1 = 0;
    if (auto f = decode_hex_escape(n1)) return f;
    if (n1 >= 0xDC00 && n1 <= 0xDFFF) return error(SyntaxCode::lone_leading_surrogate);
    if (n1 < 0xD800 || n1 > 0xDBFF) {
        append_code_point(out, n1);
        return nullptr;
    }
    // A leading surrogate must be followed by an escaped trailing one.
    if (index_ >= text_.size()) return error(SyntaxCode::eof_string);
    if (text_[index_] != '\\') {
        ++index_;
        return error(SyntaxCode::unexpected_end_of_hex_escape);
    }
    ++index_;
    if (index_ >= text_.size()) return error(SyntaxCode::eof_string);
    if (text_[index_] != 'u') {
        ++index_;
        return error(SyntaxCode::unexpected_end_of_hex_escape);
    }
    ++index_;
    std::uint16_t n2 = 0;
    if (auto f = decode_hex_escape(n2)) return f;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return error(SyntaxCode::lone_leading_surrogate);
    const std::uint32_t cp = ((static_cast<std::uint32_t>(n1 - 0xD800) << 10) |
                              static_cast<std::uint32_t>(n2 - 0xDC00)) +
                             0x10000;
    append_code_point(out, cp);
    return nullptr;
}

Fault TextReader::parse_string(std::string& out) {
    out.clear();
    const std::size_t n = text_.size();
    const char* data = text_.data();
    std::size_t seg = index_;
    bool non_ascii = false;
    for (;;) {
        while (index_ < n) {
            const unsigned char c = static_cast<unsigned char>(data[index_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            non_ascii |= c >= 0x80;
            ++index_;
        }
        if (index_ >= n) return error(SyntaxCode::eof_string);
        const unsigned char c = static_cast<unsigned char>(data[index_]);
        if (c == '"') {
            out.append(data + seg, index_ - seg);
            ++index_;
            if (non_ascii && !is_valid_utf8(out)) {
                return error(SyntaxCode::invalid_unicode_code_point);
            }
            return nullptr;
        }
        if (c == '\\') {
            out.append(data + seg, index_ - seg);
            ++index_;
            if (index_ >= n) return error(SyntaxCode::eof_string);
            const char e = data[index_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    if (auto f = parse_unicode_escape(out)) return f;
                    break;
                default:
                    return error(SyntaxCode::invalid_escape);
            }
            seg = index_;
            continue;
        }
        ++index_;
        return error(SyntaxCode::control_character);
    }
}

Fault TextReader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        if (index_ >= text_.size()) return error(SyntaxCode::eof_value);
        const char c = text_[index_++];
        if (c != expected) return error(SyntaxCode::expected_ident);
    }
    return nullptr;
}

Fault TextReader::float_from_span(bool positive, std::size_t start, JsonNumber& out) {
    const std::string_view lit = text_.substr(start, index_ - start);
    double value = 0;
    auto res = std::from_chars(lit.data(), lit.data() + lit.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        if (literal_overflows(lit)) return error(SyntaxCode::number_out_of_range);
        value = 0;
    } else if (res.ec != std::errc() || res.ptr != lit.data() + lit.size()) {
        return error(SyntaxCode::invalid_number);
    }
    out.kind = JsonNumber::Kind::floating;
    out.f = positive ? value : -value;
    return nullptr;
}

Fault TextReader::parse_exponent(bool positive, std::size_t start, JsonNumber& out) {
    ++index_;  // 'e' or 'E'
    int c = peek();
    if (c == '+' || c == '-') ++index_;
    if (index_ >= text_.size()) return error(SyntaxCode::eof_value);
    c = static_cast<unsigned char>(text_[index_++]);
    if (!is_digit(c)) return error(SyntaxCode::invalid_number);
    while (is_digit(peek())) ++index_;
    return float_from_span(positive, start, out);
}

Fault TextReader::parse_decimal(bool positive, std::size_t start, JsonNumber& out) {
    ++index_;  // '.'
    bool any = false;
    while (is_digit(peek())) {
        ++index_;
        any = true;
    }
    if (!any) {
        if (peek() >= 0) return peek_error(SyntaxCode::invalid_number);
        return peek_error(SyntaxCode::eof_value);
    }
    const int c = peek();
    if (c == 'e' || c == 'E') return parse_exponent(positive, start, out);
    return float_from_span(positive, start, out);
}

Fault TextReader::parse_long_integer(bool positive, std::size_t start, JsonNumber& out) {
    while (is_digit(peek())) ++index_;
    const int c = peek();
    if (c == '.') return parse_decimal(positive, start, out);
    if (c == 'e' || c == 'E') return parse_exponent(positive, start, out);
    return float_from_span(positive, start, out);
}

Fault TextReader::parse_number(bool positive, JsonNumber& out) {
    const std::size_t start = index_;
    if (index_ >= text_.size()) return error(SyntaxCode::eof_value);
    const int first = static_cast<unsigned char>(text_[index_++]);
    std::uint64_t sig = 0;
    if (first == '0') {
        if (is_digit(peek())) return peek_error(SyntaxCode::invalid_number);
    } else if (first >= '1' && first <= '9') {
        sig = static_cast<std::uint64_t>(first - '0');
        constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
        for (;;) {
            const int c = peek();
            if (!is_digit(c)) break;
            const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
            if (sig >= max / 10 && (sig > max / 10 || d > max % 10)) {
                return parse_long_integer(positive, start, out);
            }
            ++index_;
            sig = sig * 10 + d;
        }
    } else {
        return error(SyntaxCode::invalid_number);
    }
    const int c = peek();
    if (c == '.') return parse_decimal(positive, start, out);
    if (c == 'e' || c == 'E') return parse_exponent(positive, start, out);
    if (positive || sig == 0) {
        // "-0" is an integer literal in range: the integer 0, as the argument channel reads it.
        out.kind = JsonNumber::Kind::unsigned_integer;
        out.u = sig;
    } else if (sig > (std::uint64_t{1} << 63)) {
        // Integers below the signed range are floats.
        out.kind = JsonNumber::Kind::floating;
        out.f = -static_cast<double>(sig);
    } else {
        out.kind = JsonNumber::Kind::negative_integer;
        out.i = sig == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                : -static_cast<std::int64_t>(sig);
    }
    return nullptr;
}

Fault TextReader::peek_invalid_type(std::string_view expected) {
    const int c = peek();
    Fault f;
    switch (c) {
        case 'n':
            ++index_;
            if (auto e = parse_ident("ull")) return e;
            f = invalid_type("null", expected);
            break;
        case 't':
            ++index_;
            if (auto e = parse_ident("rue")) return e;
            f = invalid_type("boolean `true`", expected);
            break;
        case 'f':
            ++index_;
            if (auto e = parse_ident("alse")) return e;
            f = invalid_type("boolean `false`", expected);
            break;
        case '-': {
            ++index_;
            JsonNumber n;
            if (auto e = parse_number(false, n)) return e;
            f = invalid_type(n.describe(), expected);
            break;
        }
        case '"': {
            ++index_;
            if (auto e = parse_string(scratch_)) return e;
            f = invalid_type(describe_string(scratch_), expected);
            break;
        }
        case '[':
            f = invalid_type("sequence", expected);
            break;
        case '{':
            f = invalid_type("map", expected);
            break;
        default:
            if (is_digit(c)) {
                JsonNumber n;
                if (auto e = parse_number(true, n)) return e;
                f = invalid_type(n.describe(), expected);
                break;
            }
            if (c < 0) return peek_error(SyntaxCode::eof_value);
            return peek_error(SyntaxCode::expected_value);
    }
    return fix(std::move(f));
}

Fault TextReader::next_element(bool& first, bool& has) {
    int c = peek_ws();
    if (c == ']') {
        has = false;
        return nullptr;
    }
    if (c == ',' && !first) {
        ++index_;
        c = peek_ws();
    } else if (c >= 0) {
        if (!first) return peek_error(SyntaxCode::expected_list_comma_or_end);
        first = false;
    } else {
        return peek_error(SyntaxCode::eof_list);
    }
    if (c == ']') return peek_error(SyntaxCode::trailing_comma);
    if (c < 0) return peek_error(SyntaxCode::eof_value);
    has = true;
    return nullptr;
}

Fault TextReader::next_key(bool& first, bool& has, std::string& key) {
    int c = peek_ws();
    if (c == '}') {
        has = false;
        return nullptr;
    }
    if (c == ',' && !first) {
        ++index_;
        c = peek_ws();
    } else if (c >= 0) {
        if (!first) return peek_error(SyntaxCode::expected_object_comma_or_end);
        first = false;
    } else {
        return peek_error(SyntaxCode::eof_object);
    }
    if (c == '"') {
        ++index_;
        if (auto f = parse_string(key)) return f;
        has = true;
        return nullptr;
    }
    if (c == '}') return peek_error(SyntaxCode::trailing_comma);
    if (c < 0) return peek_error(SyntaxCode::eof_value);
    return peek_error(SyntaxCode::key_must_be_a_string);
}

Fault TextReader::colon() {
    const int c = peek_ws();
    if (c == ':') {
        ++index_;
        return nullptr;
    }
    if (c < 0) return peek_error(SyntaxCode::eof_object);
    return peek_error(SyntaxCode::expected_colon);
}

Fault TextReader::end_seq() {
    const int c = peek_ws();
    if (c == ']') {
        ++index_;
        return nullptr;
    }
    if (c == ',') {
        ++index_;
        if (peek_ws() == ']') return peek_error(SyntaxCode::trailing_comma);
        return peek_error(SyntaxCode::trailing_characters);
    }
    if (c < 0) return peek_error(SyntaxCode::eof_list);
    return peek_error(SyntaxCode::trailing_characters);
}

Fault TextReader::end_map() {
    const int c = peek_ws();
    if (c == '}') {
        ++index_;
        return nullptr;
    }
    if (c == ',') return peek_error(SyntaxCode::trailing_comma);
    if (c < 0) return peek_error(SyntaxCode::eof_object);
    return peek_error(SyntaxCode::trailing_characters);
}

void TextReader::settle_seq() {
    if (peek_ws() == ']') ++index_;
}

void TextReader::settle_map() {
    if (peek_ws() == '}') ++index_;
}

Fault TextReader::end() {
    if (peek_ws() >= 0) return peek_error(SyntaxCode::trailing_characters);
    return nullptr;
}

Fault TextReader::parse_array_value(Json& out) {
    out = Json::array();
    auto& arr = out.get_ref<Json::array_t&>();
    bool first = true;
    for (;;) {
        bool has = false;
        if (auto f = next_element(first, has)) return f;
        if (!has) break;
        arr.emplace_back();
        if (auto f = parse_value(arr.back())) return f;
    }
    return end_seq();
}

Fault TextReader::parse_object_value(Json& out) {
    out = Json::object();
    auto& obj = out.get_ref<Json::object_t&>();
    bool first = true;
    std::string key;
    for (;;) {
        bool has = false;
        if (auto f = next_key(first, has, key)) return f;
        if (!has) break;
        if (auto f = colon()) return f;
        Json value;
        if (auto f = parse_value(value)) return f;
        obj.insert_or_assign(key, std::move(value));
    }
    return end_map();
}

Fault TextReader::parse_value(Json& out) {
    const int c = peek_ws();
    switch (c) {
        case -1:
            return peek_error(SyntaxCode::eof_value);
        case 'n':
            ++index_;
            out = nullptr;
            return parse_ident("ull");
        case 't':
            ++index_;
            out = true;
            return parse_ident("rue");
        case 'f':
            ++index_;
            out = false;
            return parse_ident("alse");
        case '"': {
            ++index_;
            out = std::string();
            return parse_string(out.get_ref<std::string&>());
        }
        case '[': {
            if (auto f = enter()) return f;
            ++index_;
            auto f = parse_array_value(out);
            leave();
            return f;
        }
        case '{': {
            if (auto f = enter()) return f;
            ++index_;
            auto f = parse_object_value(out);
            leave();
            return f;
        }
        case '-': {
            ++index_;
            JsonNumber n;
            if (auto f = parse_number(false, n)) return f;
            out = n.to_json();
            return nullptr;
        }
        default:
            if (is_digit(c)) {
                JsonNumber n;
                if (auto f = parse_number(true, n)) return f;
                out = n.to_json();
                return nullptr;
            }
            return peek_error(SyntaxCode::expected_value);
    }
}

Fault TextReader::skip_value() {
    // Dropped values are read by the same grammar and depth budget as kept ones.
    const int c = peek_ws();
    switch (c) {
        case '[': {
            if (auto f = enter()) return f;
            ++index_;
            bool first = true;
            for (;;) {
                bool has = false;
                if (auto f = next_element(first, has)) return f;
                if (!has) break;
                if (auto f = skip_value()) return f;
            }
            leave();
            return end_seq();
        }
        case '{': {
            if (auto f = enter()) return f;
            ++index_;
            bool first = true;
            for (;;) {
                bool has = false;
                if (auto f = next_key(first, has, scratch_)) return f;
                if (!has) break;
                if (auto f = colon()) return f;
                if (auto f = skip_value()) return f;
            }
            leave();
            return end_map();
        }
        case '"':
            ++index_;
            return parse_string(scratch_);
        default: {
            Json ignored;
            return parse_value(ignored);
        }
    }
}

Fault read_json_text(std::string_view text, Json& out) {
    TextReader reader(text);
    if (auto f = reader.parse_value(out)) return f;
    return reader.end();
}

}  // namespace payload
