#include "shell/gtk/script_garbage.h"

#include <dlfcn.h>

namespace {

// JavaScriptCore's collection entry for a GLib context. The library exports it but its GLib
// headers do not declare it, so it is looked up once by its symbol; the name carries the
// parameter types, so a library whose entry changed shape answers none.
using CollectContext = void (*)(JSCContext*, bool);

CollectContext context_collector() {
    static const auto collect = reinterpret_cast<CollectContext>(
        dlsym(RTLD_DEFAULT, "_Z24jscContextGarbageCollectP11_JSCContextb"));
    return collect;
}

}  // namespace

bool collect_script_garbage(JSCContext* context) {
    const CollectContext collect = context_collector();
    if (collect == nullptr || context == nullptr) return false;
    collect(context, true);
    return true;
}
