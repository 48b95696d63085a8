#pragma once
// The script placed at document start in the application's page: it defines
// window.__TAVRIN__ {invoke, listen, isDesktopShell} over the script message handler "tavrin".
#include <string_view>

extern const std::string_view kPageBridgeScript;

inline constexpr std::string_view kMessageHandlerName = "tavrin";
