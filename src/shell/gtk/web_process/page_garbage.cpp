// The program's module in its web process. JavaScriptCore collects a page's old objects only
// when its heap grows or its own timer fires, and an idle page allocates next to nothing: the
// parsed whole-workspace reads that a screen has already dropped (over a hundred megabytes on a
// large workspace) would stay for as long as the window sits idle. The program's window asks
// once such a read has crossed and the page has had time to drop it; the page's context is
// then collected when its main loop has nothing else to do.
#include <webkit2/webkit-web-extension.h>

#include <cstring>

#include "shell/gtk/script_garbage.h"

namespace {

// The page's data key for the script context of its main frame's current document.
constexpr const char* kPageContextKey = "tavrin-page-context";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    g_object_set_data_full(G_OBJECT(page), kPageContextKey,
                           webkit_frame_get_js_context_for_script_world(frame, world),
                           g_object_unref);
}

gboolean collect_page(gpointer data) {
    auto* page = static_cast<WebKitWebPage*>(data);
    auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), kPageContextKey));
    if (context != nullptr) collect_script_garbage(context);
    g_object_unref(page);
    return G_SOURCE_REMOVE;
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (std::strcmp(webkit_user_message_get_name(message), kCollectPageGarbageMessage) != 0)
        return FALSE;
    // After the page's own tasks: a read answered just before is parsed and dropped first.
    g_idle_add_full(G_PRIORITY_LOW, &collect_page, g_object_ref(page), nullptr);
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(&on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(&on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(&on_window_object_cleared), nullptr);
}
