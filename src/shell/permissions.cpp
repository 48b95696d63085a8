#include "shell/permissions.h"

#include "shell/app_context.h"

namespace {

constexpr ShellGrant kGrants[] = {
    {"plugin:window|start_dragging", kMainWindowLabel},
    {"plugin:window|start_resize_dragging", kMainWindowLabel},
    {"plugin:window|internal_toggle_maximize", kMainWindowLabel},
    {"plugin:window|minimize", kMainWindowLabel},
    {"plugin:window|toggle_maximize", kMainWindowLabel},
    {"plugin:window|is_maximized", kMainWindowLabel},
    {"plugin:window|close", kMainWindowLabel},
    {"plugin:window|destroy", kMainWindowLabel},
};

}  // namespace

std::span<const ShellGrant> shell_grants() { return kGrants; }

bool shell_command_allowed(std::string_view command, std::string_view window_label,
                           bool own_origin) {
    if (!own_origin) return false;
    for (const auto& grant : kGrants) {
        if (grant.command == command && grant.window == window_label) return true;
    }
    return false;
}

std::string shell_command_refused_text(std::string_view command) {
    return std::string(command) + " not allowed";
}

std::string command_not_found_text(std::string_view name) {
    return "command " + std::string(name) + " not found";
}
