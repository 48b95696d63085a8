#pragma once
// What the core may ask of the running window shell (the "app" state of the commands).
#include <string>
#include <string_view>
#include <tl/expected.hpp>

class ShellHandle {
  public:
    virtual ~ShellHandle() = default;

    // Delivers an event to the page's `listen` callbacks. Callable from any thread.
    virtual void emit_event(std::string_view event, std::string_view payload_json) = 0;

    // Starts the program anew with its original arguments and ends this process's event loop;
    // an error text when the new process could not be started (this one then keeps running).
    virtual tl::expected<void, std::string> restart() = 0;
};

// Sends an application event through the shell: refused (false, nothing sent) when the name
// holds a character other than an ASCII letter, a digit, "-", "/", ":" or "_".
bool emit(ShellHandle& shell, std::string_view event, std::string_view payload_json);
