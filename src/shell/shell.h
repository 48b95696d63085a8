#pragma once
// The desktop shell: one window with the web view showing the embedded page, the command
// channel from the page and the window operations. Implemented by the GTK backend.
#include <functional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

#include "shell/app_context.h"
#include "shell/shell_handle.h"

// One answer for one call from the page: JSON text, or the error text. Callable on any thread.
using ShellReply = std::function<void(tl::expected<std::string, std::string>)>;

struct ShellHooks {
    // Runs once on the main thread after the window exists and before the page is served.
    std::function<tl::expected<void, std::string>(ShellHandle&)> setup;
    // The handler of the program's own commands; false for a name it does not know.
    std::function<bool(std::string_view name, std::string_view args_json, ShellReply reply)>
        command;
};

struct ShellFailure {
    enum class Kind { could_not_start, setup_failed } kind;
    std::string text;
};

// Runs the event loop until the window is gone. `arguments` are the process arguments
// (arguments[0] the program); "--automation" lets WebKitWebDriver drive the web view.
tl::expected<void, ShellFailure> run_desktop_shell(const AppContext& context, ShellHooks hooks,
                                                   std::vector<std::string> arguments);
