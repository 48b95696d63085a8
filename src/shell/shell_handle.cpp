#include "shell/shell_handle.h"

#include <algorithm>

namespace {

bool is_event_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
}

}  // namespace

bool emit(ShellHandle& shell, std::string_view event, std::string_view payload_json) {
    if (!std::all_of(event.begin(), event.end(), is_event_name_char)) return false;
    shell.emit_event(event, payload_json);
    return true;
}
