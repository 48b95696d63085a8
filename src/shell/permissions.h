#pragma once
// The shell operations that the page may call ("plugin:" commands), and for which window.
// The page gets only the window operations its title bar and edges use; every other shell
// operation is refused. The program's own commands are never checked here.
#include <span>
#include <string>
#include <string_view>

struct ShellGrant {
    std::string_view command;  // "plugin:window|minimize"
    std::string_view window;   // label of the window it is granted to
};

std::span<const ShellGrant> shell_grants();

// Granted when the table holds the command for that window label, and the page belongs to the
// application's own origin.
bool shell_command_allowed(std::string_view command, std::string_view window_label,
                           bool own_origin);

std::string shell_command_refused_text(std::string_view command);

// The shell's text for a name that is neither a shell command nor one of the own commands.
std::string command_not_found_text(std::string_view name);
