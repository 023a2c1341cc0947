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
# "<prefix><Suite>" (one test per suite).
function(zava_test_dir dir prefix)
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    string(REPLACE "." "_" exe "${prefix}tests")
    string(REGEX REPLACE "_+$" "" exe "${exe}")
    add_executable(${exe} ${srcs})
    # The main gives each test process a folder of its own to write in
    # (tests/support/TestFolder.h); it is compiled once for every program.
    if(NOT TARGET zava_test_main)
        add_library(zava_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
        target_include_directories(zava_test_main PUBLIC ${CMAKE_SOURCE_DIR})
        target_link_libraries(zava_test_main PUBLIC GTest::gtest)
        target_compile_definitions(zava_test_main PRIVATE ZAVA_BUILD_DIR="${CMAKE_BINARY_DIR}")
    endif()
    target_link_libraries(${exe} PRIVATE ${ARGN} GTest::gmock zava_test_main)
    target_compile_definitions(${exe} PRIVATE
        ZAVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        ZAVA_BUILD_DIR="${CMAKE_BINARY_DIR}"
        ZAVA_FIXTURE_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
    # In a one-off full build the sources of a test program compile in
    # batches (one translation unit per batch), so GoogleTest's and the
    # host's headers are parsed once per batch rather than once per file.
    # Helpers in a test source's anonymous namespace must then be unique
    # within its program. A source that brings a namespace or an alias into
    # scope for itself is listed in ZAVA_TESTS_COMPILED_ALONE (tests/
    # CMakeLists.txt) and compiles on its own.
    if(ZAVA_QUICK_BUILD)
        set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZAVA_TEST_BATCH_SIZE})
        target_compile_options(${exe} PRIVATE -Wno-subobject-linkage)
        foreach(src ${srcs})
            file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${src})
            if(rel IN_LIST ZAVA_TESTS_COMPILED_ALONE)
                set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
        zava_test_sanitize_options(${exe})
        # The headers every program includes (tests/support/TestPrecompiled.h)
        # are parsed once for all of them; a program that links no library
        # (the docs check) has not their include paths and parses its own.
        if(ARGN)
            zava_test_pch_owner()
            target_precompile_headers(${exe} REUSE_FROM zava_test_pch)
            target_compile_options(${exe} PRIVATE -Winvalid-pch)
        endif()
    endif()
    # One CTest test per suite, named "<prefix><Suite>" (see ZavaSuiteTests.cmake);
    # each process writes in <build>/test-output/<test name>/<pid>/.
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(ZAVA_SUITE_EXE [==[$<TARGET_FILE:${exe}>]==])
set(ZAVA_SUITE_PREFIX [==[${prefix}]==])
set(ZAVA_SUITE_OUT [==[${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/ZavaSuiteTests.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# zava_test_sanitize_options(<target>): in a quick sanitizer build the test
# programs' own sources leave out UndefinedBehaviorSanitizer's null-pointer
# and alignment checks, which instrument every member access and reference
# binding and were a fifth of a test batch's compile time. A null pointer a
# test dereferences still stops it (AddressSanitizer reports the fault with
# its stack), and the host, the core, the modules and the program, which the
# tests run, keep every check.
function(zava_test_sanitize_options target)
    if(ZAVA_QUICK_BUILD AND ZAVA_SANITIZE)
        target_compile_options(${target} PRIVATE -fno-sanitize=null,alignment)
    endif()
endfunction()

# zava_test_pch_owner(): the target whose precompiled test headers every
# test program of a quick build reuses. GCC takes a precompiled header only
# with the compile options it was made with, so it is compiled as a test
# program's sources are: position-independent for an executable, with
# GoogleTest's and the host's flags, and -Winvalid-pch makes a program that
# cannot use it say so instead of silently parsing the headers again. It
# defines none of the programs' own macros (ZAVA_SOURCE_DIR, ZAVA_PROGRAM...):
# one defined here differently than in a program would make GCC refuse the
# header there, and the precompiled headers use none of them.
function(zava_test_pch_owner)
    if(TARGET zava_test_pch)
        return()
    endif()
    set(src ${CMAKE_BINARY_DIR}/tests/zava_test_pch.cpp)
    file(GENERATE OUTPUT ${src} CONTENT "// Only the precompiled test headers are made from this unit.\n")
    add_library(zava_test_pch OBJECT ${src})
    set_target_properties(zava_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(zava_test_pch PRIVATE -fPIE -Wno-subobject-linkage -Winvalid-pch)
    target_link_libraries(zava_test_pch PRIVATE zavahost GTest::gtest)
    zava_test_sanitize_options(zava_test_pch)
    target_precompile_headers(zava_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/TestPrecompiled.h)
endfunction()

# zava_embed_resources(<target> <type> <id> <file> [<type> <id> <file> ...]):
# compiles files (PNG bitmaps, icons, cursors, any data) into <target> as
# module resources. <type> is a resource type name of host/base/Resources.h
# (RT_BITMAP, RT_ICON, RT_CURSOR, RT_RCDATA); the generated source registers
# the entries under the module's own handle when the module loads, so
# LoadBitmap(module, MAKEINTRESOURCE(id)) finds them. The target is
# reconfigured when a file changes.
function(zava_embed_resources target)
    set(args ${ARGN})
    list(LENGTH args n)
    math(EXPR rem "${n} % 3")
    if(NOT rem EQUAL 0 OR n EQUAL 0)
        message(FATAL_ERROR "zava_embed_resources: expected triples <type> <id> <file>")
    endif()
    set(arrays "")
    set(entries "")
    set(index 0)
    while(index LESS n)
        list(GET args ${index} type)
        math(EXPR i1 "${index} + 1")
        math(EXPR i2 "${index} + 2")
        list(GET args ${i1} id)
        list(GET args ${i2} file)
        if(NOT IS_ABSOLUTE "${file}")
            set(file "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
        file(READ "${file}" hex HEX)
        string(LENGTH "${hex}" hexLength)
        math(EXPR size "${hexLength} / 2")
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
        string(APPEND arrays "alignas(8) const unsigned char kResource${index}[] = {${bytes}};\n")
        string(APPEND entries "    ResourceEntry{${type}, ${id}, kResource${index}, ${size}},\n")
        math(EXPR index "${index} + 3")
    endwhile()
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
    file(WRITE "${out}.tmp"
        "// Generated by zava_embed_resources: the embedded resources of ${target}.\n"
        "#include \"host/base/Resources.h\"\n\nnamespace {\n${arrays}\n"
        "const ResourceEntry kEntries[] = {\n${entries}};\n"
        "ModuleResources gEmbedded(kEntries, sizeof kEntries / sizeof kEntries[0]);\n} // namespace\n")
    configure_file("${out}.tmp" "${out}" COPYONLY)
    target_sources(${target} PRIVATE "${out}")
endfunction()
