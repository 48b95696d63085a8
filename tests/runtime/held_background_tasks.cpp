// Holds the background tasks for the whole test binary (see runtime/pause_rule.h).
#include <gtest/gtest.h>

#include "runtime/pause_rule.h"

namespace {

class HeldBackgroundTasks : public ::testing::Environment {
  public:
    void SetUp() override { set_pause_rule(runtime_test::held_pauses()); }
    void TearDown() override { set_pause_rule(std::nullopt); }
};

const auto* const kHeld = ::testing::AddGlobalTestEnvironment(new HeldBackgroundTasks);

}  // namespace
