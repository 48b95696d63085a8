// Collecting the garbage of one of this process's JavaScriptCore contexts on request.
#pragma once

#include <jsc/jsc.h>

// Collects the unreachable values of `context` now, stack cleared first. False when this
// JavaScriptCore offers no such entry: the garbage then waits for the context's own next
// collection.
bool collect_script_garbage(JSCContext* context);
