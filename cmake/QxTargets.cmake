# Helpers shared by the subsystem folders.

# qx_library(NAME SOURCES... [LIBS libs...]): one static library per subsystem, include root src/.
# A folder whose glob finds no sources yet defines nothing.
function(qx_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        return()
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# qx_embed_version(TARGET): puts the project version into the executable, where FileVersionText
# reads it back from the file.
function(qx_embed_version target)
    set(out ${CMAKE_BINARY_DIR}/generated/FileVersion_${target}.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/FileVersion.cpp.in ${out} @ONLY)
    target_sources(${target} PRIVATE ${out})
endfunction()

# qx_test(NAME SOURCES... [LIBS libs...] [TESTBED]): a GoogleTest program run by ctest.
# TESTBED runs it under umockdev-wrapper, so that it can build emulated pads in-process.
function(qx_test name)
    cmake_parse_arguments(ARG "TESTBED" "" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        return()
    endif()
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    qx_embed_version(${name})
    if(ARG_TESTBED)
        add_test(NAME ${name} COMMAND umockdev-wrapper $<TARGET_FILE:${name}>)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
            "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp")
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=verify_asan_link_order=0;LSAN_OPTIONS=print_suppressions=0:suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp;QX_SOURCE_DIR=${PROJECT_SOURCE_DIR};QX_TESTDATA_DIR=${PROJECT_SOURCE_DIR}/tests/data")
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
