#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <vector>

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_digit(text[i + 1]);
            const int lo = hex_digit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string replace_invalid_utf8(std::string_view text) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead == 0xE0)
            length = 3, low = 0xA0;
        else if (lead >= 0xE1 && lead <= 0xEC)
            length = 3;
        else if (lead == 0xED)
            length = 3, high = 0x9F;
        else if (lead >= 0xEE && lead <= 0xEF)
            length = 3;
        else if (lead == 0xF0)
            length = 4, low = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3)
            length = 4;
        else if (lead == 0xF4)
            length = 4, high = 0x8F;
        std::size_t valid = length == 0 ? 0 : 1;
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            const bool in_range =
                k == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
            if (!in_range) break;
            ++valid;
        }
        if (length != 0 && valid == length) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // A maximal invalid prefix becomes one replacement character.
            out.append(kReplacement);
            i += std::max<std::size_t>(valid, 1);
        }
    }
    return out;
}

// "/" followed by the components of `path`, split at "/" and "\", empty ones dropped.
std::string key_of(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (i > start) {
                key.push_back('/');
                key.append(path.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return key.empty() ? std::string("/") : key;
}

// The request path after steps 1 and 2: trailing "/" dropped, decoded, leading "/" dropped.
std::string normalised_path(std::string_view request_path) {
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    std::string path = replace_invalid_utf8(percent_decode(request_path));
    if (path.empty()) return "index.html";
    if (path.front() == '/') path.erase(0, 1);
    return path;
}

const AssetEntry* find_entry(std::span<const AssetEntry> table, std::string_view key) {
    auto it =
        std::lower_bound(table.begin(), table.end(), key,
                         [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
    if (it == table.end() || it->key != key) return nullptr;
    return &*it;
}

}  // namespace

std::optional<std::string> get_asset(std::span<const AssetEntry> table, std::string_view key) {
    const AssetEntry* entry = find_entry(table, key);
    if (entry == nullptr) return std::nullopt;
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (decoder == nullptr) return std::nullopt;
    std::string out;
    std::size_t available_in = entry->brotli_size;
    const std::uint8_t* next_in = entry->brotli;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    std::vector<std::uint8_t> chunk(64 * 1024);
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    }
    BrotliDecoderDestroyInstance(decoder);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

std::string asset_key_for_path(std::string_view request_path) {
    return key_of(normalised_path(request_path));
}

std::string_view mime_type_for_key(std::string_view key) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"},        {".js", "text/javascript"}, {".css", "text/css"},
        {".json", "application/json"}, {".svg", "image/svg+xml"},  {".png", "image/png"},
        {".ico", "image/x-icon"},      {".woff2", "font/woff2"},   {".woff", "font/woff"},
        {".wasm", "application/wasm"}, {".mp3", "audio/mpeg"},     {".txt", "text/plain"}};
    for (const auto& [extension, type] : kTypes) {
        if (key.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

std::optional<AssetResponse> serve_asset(std::span<const AssetEntry> table,
                                         std::string_view request_path,
                                         std::string_view content_security_policy) {
    const std::string path = normalised_path(request_path);
    const std::string candidates[] = {key_of(path), key_of(path + ".html"),
                                      key_of(path + "/index.html"), key_of("index.html")};
    for (const auto& key : candidates) {
        if (find_entry(table, key) == nullptr) continue;
        auto body = get_asset(table, key);
        if (!body) return std::nullopt;
        AssetResponse response{key, std::move(*body), mime_type_for_key(key), std::nullopt};
        // The shell places no script into the pages, so the policy gains no script hashes.
        if (key.ends_with(".html")) {
            response.body = replace_invalid_utf8(response.body);
            response.content_security_policy = std::string(content_security_policy);
        }
        return response;
    }
    return std::nullopt;
}
