/*
 * Compares the embedded asset table with the client build in client/dist and checks how request
 * paths resolve to its keys. The expected bytes are read from disk at run time, and the script and
 * style names are picked out of index.html, so the tests follow whatever names the build gave
 * them. The directory must therefore hold the same build that was embedded.
 */
#include "shell/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "shell/app_context.h"

namespace {

const std::filesystem::path kDist = std::filesystem::path(TAVRIN_SOURCE_DIR) / "client" / "dist";

std::string read_dist(const std::string& key) {
    // The leading "/" is cut off because joining kDist with an absolute path would discard kDist.
    // A file that can't be opened reads as an empty string.
    std::ifstream in(kDist / key.substr(1), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The main script and style sheet that the start page of this build loads.
std::string start_page_reference(const std::string& pattern) {
    const std::string page = read_dist("/index.html");
    std::smatch match;
    // A missing match fails the test without stopping it, and the caller then gets an empty
    // string.
    EXPECT_TRUE(std::regex_search(page, match, std::regex(pattern))) << pattern;
    return match.size() > 1 ? match[1].str() : std::string();
}

class AssetServing : public ::testing::Test {
  protected:
    std::optional<AssetResponse> serve(std::string_view path) {
        return serve_asset(embedded_asset_table(), path, kContentSecurityPolicy);
    }
    const std::string script = start_page_reference(R"re(<script[^>]*src="(/assets/[^"]+\.js)")re");
    const std::string style = start_page_reference(R"re(<link[^>]*href="(/assets/[^"]+\.css)")re");
};

TEST_F(AssetServing, TheTableHoldsEveryFileOfTheClientBuild) {
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kDist)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string key =
            "/" + std::filesystem::relative(entry.path(), kDist).generic_string();
        auto bytes = get_asset(embedded_asset_table(), key);
        ASSERT_TRUE(bytes.has_value()) << key;
        EXPECT_EQ(*bytes, read_dist(key)) << key;
    }
    // The loop shows that each file is in the table; equal counts show that the table holds
    // nothing more.
    EXPECT_EQ(embedded_asset_table().size(), files);
    EXPECT_FALSE(
        get_asset(embedded_asset_table(), "index.html").has_value());  // keys start with "/"
}

TEST_F(AssetServing, PageRoutesAnswerTheStartPageWithThePolicy) {
    for (auto path :
         {"/", "", "/settings", "/settings/", "/index", "/index.html", "/no/such/file.js"}) {
        auto response = serve(path);
        ASSERT_TRUE(response.has_value()) << path;
        EXPECT_EQ(response->key, "/index.html") << path;
        EXPECT_EQ(response->mime_type, "text/html");
        EXPECT_EQ(response->body, read_dist("/index.html"));
        ASSERT_TRUE(response->content_security_policy.has_value());
        EXPECT_EQ(*response->content_security_policy,
                  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                  "img-src 'self' data:; connect-src 'none'; frame-src 'none'; child-src 'none'");
    }
}

TEST_F(AssetServing, ScriptsAndStylesHaveTheirTypesAndNoPolicy) {
    auto main_script = serve(script);
    ASSERT_TRUE(main_script.has_value());
    EXPECT_EQ(main_script->key, script);
    EXPECT_EQ(main_script->mime_type, "text/javascript");
    EXPECT_FALSE(main_script->content_security_policy.has_value());
    EXPECT_EQ(main_script->body, read_dist(script));

    auto sheet = serve(style);
    ASSERT_TRUE(sheet.has_value());
    EXPECT_EQ(sheet->mime_type, "text/css");
    EXPECT_FALSE(sheet->content_security_policy.has_value());
}

TEST_F(AssetServing, EncodedAndBackslashPathsFindTheSameAsset) {
    std::string encoded = style;
    // This needs a "-" in the style sheet's name: without one, find returns npos and replace
    // throws.
    encoded.replace(encoded.find('-'), 1, "%2D");
    std::string backslashed = script;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // substr(8) drops "/assets/", so "/assets/a.js" is asked for as "//assets///a.js". Repeated
    // slashes and a trailing one must not change the key.
    for (const auto& [path, key] :
         {std::pair{encoded, style}, std::pair{backslashed, script},
          std::pair{"//assets///" + script.substr(8), script}, std::pair{script + "/", script}}) {
        auto response = serve(path);
        ASSERT_TRUE(response.has_value()) << path;
        EXPECT_EQ(response->key, key) << path;
    }
}

TEST(AssetKeys, PercentDecodingReplacesInvalidUtf8) {
    // The byte FF never occurs in UTF-8 and becomes U+FFFD. The expected literal is split because
    // "b" would otherwise be read as another hex digit.
    EXPECT_EQ(asset_key_for_path("/a%FFb"),
              "/a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(asset_key_for_path("/a%e4%bd%a0"), "/a\xE4\xBD\xA0");
    // A percent sign without two hex digits after it stays as written.
    EXPECT_EQ(asset_key_for_path("/a%zz%4"), "/a%zz%4");
    EXPECT_EQ(asset_key_for_path("/a%2Fb"), "/a/b");
}

}  // namespace
