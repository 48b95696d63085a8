#include "shell/app_context.h"

#include <algorithm>
#include <charconv>

#include "platform/paths.h"

namespace {

// The icon art: a rounded teal square with a white check mark, 32 × 32.
WindowIcon default_icon() {
    constexpr int kSize = 32;
    WindowIcon icon{kSize, kSize, std::vector<std::uint8_t>(kSize * kSize * 4, 0)};
    auto inside_rounded_square = [](double x, double y) {
        const double r = 7.0, lo = 1.0, hi = 31.0;
        const double cx = std::clamp(x, lo + r, hi - r), cy = std::clamp(y, lo + r, hi - r);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && x >= lo && x <= hi &&
               y >= lo && y <= hi;
    };
    auto near_segment = [](double x, double y, double x0, double y0, double x1, double y1) {
        const double dx = x1 - x0, dy = y1 - y0;
        const double t =
            std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        const double px = x0 + t * dx - x, py = y0 + t * dy - y;
        return px * px + py * py <= 2.4 * 2.4;
    };
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const double fx = x + 0.5, fy = y + 0.5;
            auto* pixel = &icon.rgba[(y * kSize + x) * 4];
            if (!inside_rounded_square(fx, fy)) continue;
            const bool mark =
                near_segment(fx, fy, 9, 17, 14, 22) || near_segment(fx, fy, 14, 22, 24, 10);
            pixel[0] = mark ? 255 : 0x2F;
            pixel[1] = mark ? 255 : 0x8F;
            pixel[2] = mark ? 255 : 0x88;
            pixel[3] = 255;
        }
    }
    return icon;
}

}  // namespace

tl::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    int* parts[] = {&version.major, &version.minor, &version.patch};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at == end || *at != '.')
                return tl::unexpected("invalid version: " + std::string(text));
            ++at;
        }
        auto [next, error] = std::from_chars(at, end, *parts[i]);
        if (error != std::errc() || next == at || (next - at > 1 && *at == '0')) {
            return tl::unexpected("invalid version: " + std::string(text));
        }
        at = next;
    }
    if (at != end) return tl::unexpected("invalid version: " + std::string(text));
    return version;
}

tl::expected<AppContext, std::string> build_app_context(std::span<const AssetEntry> assets) {
    AppContext context;
    context.product_name = std::string(kProductName);
    context.identifier = std::string(kBundleIdentifier);
    context.window = WindowConfig{
        std::string(kMainWindowLabel), std::string(kProductName), "index.html", 1160, 800, 680, 540,
        /*decorations=*/false,         /*native_drag_drop=*/false};
    context.content_security_policy = std::string(kContentSecurityPolicy);
    auto version = parse_semantic_version(kVersionText);
    if (!version) return tl::unexpected(version.error());
    context.package =
        PackageInfo{std::string(kProductName), *version, "", "", std::string(kPackageName)};
    context.icon = default_icon();
    context.assets = assets;
    return context;
}
