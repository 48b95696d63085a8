// Build step: compresses every file of the client build with Brotli and writes the C++ asset
// table (sorted by key) that the executable embeds.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Asset {
    std::string key;
    std::vector<unsigned char> compressed;
};

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> compress(const std::string& bytes) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               out.data())) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

std::string cpp_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: embed_assets <client dist directory> <output .cpp>\n";
        return 2;
    }
    const fs::path dist = argv[1];
    std::vector<Asset> assets;
    if (fs::is_directory(dist)) {
        for (const auto& entry : fs::recursive_directory_iterator(dist)) {
            if (!entry.is_regular_file()) continue;
            std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
            assets.push_back({key, compress(read_file(entry.path()))});
        }
    }
    std::sort(assets.begin(), assets.end(),
              [](const Asset& a, const Asset& b) { return a.key < b.key; });

    std::ostringstream out;
    out << "// Generated from the client build by tools/embed_assets.cpp; do not edit.\n"
        << "#include \"shell/asset_table.h\"\n\nnamespace {\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
        out << "const unsigned char kAsset" << i << "[] = {";
        for (std::size_t b = 0; b < assets[i].compressed.size(); ++b) {
            if (b % 24 == 0) out << "\n";
            out << static_cast<int>(assets[i].compressed[b]) << ",";
        }
        out << "};\n";
    }
    if (assets.empty()) {
        out << "}  // namespace\n\nstd::span<const AssetEntry> embedded_asset_table() { return {}; "
               "}\n";
    } else {
        out << "constexpr AssetEntry kTable[] = {\n";
        for (std::size_t i = 0; i < assets.size(); ++i) {
            out << "    {" << cpp_string(assets[i].key) << ", kAsset" << i << ", sizeof(kAsset" << i
                << ")},\n";
        }
        out << "};\n}  // namespace\n\n"
            << "std::span<const AssetEntry> embedded_asset_table() { return kTable; }\n";
    }
    // An unchanged table keeps its file and time stamp, so the build recompiles and relinks
    // nothing when the client build gave the same bytes again.
    const fs::path output = argv[2];
    const std::string table = out.str();
    if (fs::exists(output) && read_file(output) == table) return 0;
    fs::create_directories(output.parent_path());
    std::ofstream(output, std::ios::binary) << table;
    return 0;
}
