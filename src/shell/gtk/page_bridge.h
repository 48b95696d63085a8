#pragma once
// The script placed at document start in the application's page: it defines
// window.__TAVRIN__ {invoke, listen, isDesktopShell} over the script message handler "tavrin".
#include <string>
#include <string_view>

// The bridge script carrying `secret` inside its closure: every message it posts holds the
// secret, and the shell answers no message without it, so script that reaches the message
// handler directly (from a frame, say) is never answered. The secret never appears on `window`.
std::string page_bridge_script(std::string_view secret);

inline constexpr std::string_view kMessageHandlerName = "tavrin";
