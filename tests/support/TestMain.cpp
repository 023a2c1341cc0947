// The main of every test program: GoogleTest's, after the process has been
// given a folder of its own to write in (see TestFolder.h). Listing the tests
// (as CTest's registration does) writes nothing, and the child a death test
// runs keeps the folders of the test that started it.
#include <gtest/gtest.h>

#include "tests/support/TestFolder.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const bool listing = GTEST_FLAG_GET(list_tests);
    const bool deathTestChild = !std::string(GTEST_FLAG_GET(internal_run_death_test)).empty();
    if (!listing && !deathTestChild) TestFolder::BeginProcess();
    return RUN_ALL_TESTS();
}
