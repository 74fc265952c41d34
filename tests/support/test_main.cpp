// The test programs' entry: GoogleTest's, ended through endTestProgram.
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "support/support.h"

int main(int argc, char** argv) {
    testsupport::beginTestProgram();
    testing::InitGoogleTest(&argc, argv);
    // As the program does at start: the embedded engine names files beyond ASCII.
    platform::useUtf8FileNames();
    return testsupport::endTestProgram(RUN_ALL_TESTS());
}
