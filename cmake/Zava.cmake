# Build helpers shared by every folder.

# zava_plugin(<target> <sources...>): a host plug-in module, loaded with dlopen
# from the plug-in folder. It exports LibDescription, LibNumberClasses,
# LibClassDesc and LibVersion.
function(zava_plugin target)
    cmake_parse_arguments(ARG "" "OUTPUT_DIR" "" ${ARGN})
    add_library(${target} MODULE ${ARG_UNPARSED_ARGUMENTS})
    if(NOT ARG_OUTPUT_DIR)
        set(ARG_OUTPUT_DIR ${ZAVA_PLUGIN_DIR})
    endif()
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
    target_link_libraries(${target} PRIVATE zavahost)
endfunction()

# zava_test_dir(<dir> <prefix> <libs...>): every .cpp directly in <dir> becomes
# part of one GoogleTest program; its tests are registered with CTest under
# "<prefix><Suite>.<Test>".
function(zava_test_dir dir prefix)
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    string(REPLACE "." "_" exe "${prefix}tests")
    string(REGEX REPLACE "_+$" "" exe "${exe}")
    add_executable(${exe} ${srcs})
    target_link_libraries(${exe} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE
        ZAVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        ZAVA_BUILD_DIR="${CMAKE_BINARY_DIR}"
        ZAVA_FIXTURE_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
    gtest_discover_tests(${exe} TEST_PREFIX "${prefix}" DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "ZAVA_TEST=1")
endfunction()
