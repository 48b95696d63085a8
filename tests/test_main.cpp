// The main of the test binaries: the run gets a HOME and XDG folders of its own before any test
// starts, so that no test touches the files of the user who runs it.
#include <gtest/gtest.h>

#include "private_home.h"

int main(int argc, char** argv) {
    const test_support::PrivateHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
