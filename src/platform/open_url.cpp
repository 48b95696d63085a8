/*
 * Passes the address to GIO, frees any error it returns, and reports whether launching succeeded.
 */
#include "platform/open_url.h"

#include <gio/gio.h>

bool open_in_browser(const std::string& address) {
    GError* error = nullptr;
    const gboolean started = g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error);
    if (error != nullptr) g_error_free(error);
    return started == TRUE;
}
