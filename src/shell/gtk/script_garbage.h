// Collecting the garbage of one of this process's JavaScriptCore contexts on request.
#pragma once

#include <jsc/jsc.h>

// The message the window sends its page's web process when the page's garbage is to be
// collected (web_process/page_garbage.cpp).
inline constexpr const char* kCollectPageGarbageMessage = "tavrin-collect-page-garbage";

// The folder beside the executable that holds the program's web process module.
inline constexpr const char* kWebProcessModuleFolder = "web-process";

// Collects the unreachable values of `context` now, stack cleared first. False when this
// JavaScriptCore offers no such entry: the garbage then waits for the context's own next
// collection.
bool collect_script_garbage(JSCContext* context);
