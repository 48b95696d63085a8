#include "shell/gtk/script_garbage.h"

#include <gtest/gtest.h>

namespace {

// A value nothing reaches any more is gone right after the call, not at the context's next
// collection; the long text stands for a whole-workspace answer.
TEST(ScriptGarbage, AnUnreachableValueIsCollectedAtOnce) {
    JSCContext* context = jsc_context_new();
    JSCValue* kept = jsc_context_evaluate(context, "({ text: 'x'.repeat(1 << 22) })", -1);
    JSCValue* dropped = jsc_context_evaluate(context, "({ text: 'y'.repeat(1 << 22) })", -1);
    JSCWeakValue* kept_weak = jsc_weak_value_new(kept);
    JSCWeakValue* dropped_weak = jsc_weak_value_new(dropped);
    g_object_unref(dropped);

    ASSERT_TRUE(collect_script_garbage(context));

    JSCValue* still_kept = jsc_weak_value_get_value(kept_weak);
    JSCValue* still_dropped = jsc_weak_value_get_value(dropped_weak);
    EXPECT_NE(still_kept, nullptr);
    EXPECT_EQ(still_dropped, nullptr);
    if (still_kept != nullptr) g_object_unref(still_kept);
    if (still_dropped != nullptr) g_object_unref(still_dropped);
    g_object_unref(kept_weak);
    g_object_unref(dropped_weak);
    g_object_unref(kept);
    g_object_unref(context);
}

TEST(ScriptGarbage, NoContextIsNoCollection) { EXPECT_FALSE(collect_script_garbage(nullptr)); }

}  // namespace
