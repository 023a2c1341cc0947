# Registers one CTest test per GoogleTest suite of a test program.
#
# Every test case as its own process costs a sanitizer start-up and a load of
# the host library each time; a suite per process keeps the run short on small
# machines while a failing suite still names its failing cases in its output.
# Runs inside CTest (through TEST_INCLUDE_FILES) with:
#   ZAVA_SUITE_EXE     the test program
#   ZAVA_SUITE_PREFIX  the name prefix, e.g. "core.files."
#   ZAVA_SUITE_OUT     the generated file of add_test calls
# Each test gets its name in ZAVA_TEST_NAME: the program's main makes the
# process a folder of its own named after it, <build>/test-output/<name>/<pid>/,
# and points the working folder, TMPDIR and the configuration and cache homes
# (XDG_CONFIG_HOME, XDG_CACHE_HOME) there, so no two tests share a written
# file and a person's own settings never change a result
# (tests/support/TestFolder.h).
# The listing is made again when the program or this file is newer than it.

if(NOT EXISTS "${ZAVA_SUITE_EXE}")
    add_test("${ZAVA_SUITE_PREFIX}NOT_BUILT" "${ZAVA_SUITE_EXE}")
    return()
endif()

if(NOT EXISTS "${ZAVA_SUITE_OUT}" OR "${ZAVA_SUITE_EXE}" IS_NEWER_THAN "${ZAVA_SUITE_OUT}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${ZAVA_SUITE_OUT}")
    execute_process(COMMAND "${ZAVA_SUITE_EXE}" --gtest_list_tests
        OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${ZAVA_SUITE_EXE} failed (${rc}):\n${errors}")
    endif()
    string(REPLACE "\n" ";" lines "${listing}")
    set(content "")
    foreach(line IN LISTS lines)
        # Suite lines start in column 0 and end with '.', optionally followed
        # by a type comment for typed suites; test lines are indented.
        if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
            set(suite "${CMAKE_MATCH_1}")
            string(APPEND content
                "add_test([==[${ZAVA_SUITE_PREFIX}${suite}]==] [==[${ZAVA_SUITE_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
                "set_tests_properties([==[${ZAVA_SUITE_PREFIX}${suite}]==] PROPERTIES ENVIRONMENT [==[ZAVA_TEST=1;ZAVA_TEST_NAME=${ZAVA_SUITE_PREFIX}${suite}]==] TIMEOUT 600)\n")
        endif()
    endforeach()
    file(WRITE "${ZAVA_SUITE_OUT}" "${content}")
endif()
include("${ZAVA_SUITE_OUT}")
