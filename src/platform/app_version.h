#pragma once
// The application's own version text: the project version of the build, the one text shared
// by the window's package information and the release check.
#include <string_view>

inline constexpr std::string_view kApplicationVersion = TAVRIN_VERSION;

inline std::string_view application_version() { return kApplicationVersion; }
