// The test programs' entry: GoogleTest's, ended through endTestProgram.
#include <gtest/gtest.h>

#include "support/support.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return testsupport::endTestProgram(RUN_ALL_TESTS());
}
