#pragma once
// Opening a web address in the user's browser, through the desktop's default handler (GIO):
// no shell, not waited for.
#include <string>

// False when no handler could be started.
bool open_in_browser(const std::string& address);
