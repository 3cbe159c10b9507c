/*
 * Runs every GoogleTest case between platform start and shutdown, offscreen unless QT_QPA_PLATFORM
 * is already set.
 */
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/window.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    testing::InitGoogleTest(&argc, argv);
    PlatformInit(argc, argv);
    int rc = RUN_ALL_TESTS();
    PlatformShutdown();
    return rc;
}
