# Helpers shared by every library folder.
#
# kiv_library(<target> ALIAS <ns::name> [SOURCES_GLOB <globs...>] [PUBLIC <deps>] [PRIVATE <deps>])
#   A shared library from the folder's sources (*.cpp of the folder and the listed globs).
# kiv_tests(<target> LABEL <label> SOURCES <files...> LIBS <deps...> [PROPERTIES <name value...>])
#   One GoogleTest executable registered with CTest, every case carrying the label and the
#   extra test properties (e.g. RESOURCE_LOCK for cases that share a device). In a sanitizer
#   build (KIV_SANITIZE) every case also gets the sanitizers' options (kiv_sanitizer_environment).

include(GoogleTest)

function(kiv_library target)
    cmake_parse_arguments(ARG "" "ALIAS" "GLOBS;PUBLIC;PRIVATE" ${ARGN})
    if(NOT ARG_GLOBS)
        set(ARG_GLOBS *.cpp)
    endif()
    set(sources)
    foreach(pattern ${ARG_GLOBS})
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
        list(APPEND sources ${found})
    endforeach()
    add_library(${target} SHARED ${sources})
    if(ARG_ALIAS)
        add_library(${ARG_ALIAS} ALIAS ${target})
    endif()
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# The sanitizers' options for a test run, as a list of NAME=VALUE: leak detection on, with the
# leaks of third-party libraries (cmake/lsan-suppressions.txt) left out of the report; the races
# inside third-party libraries (cmake/tsan-suppressions.txt) likewise; stack traces for
# undefined behaviour. Processes the tests start (the game, the helpers) inherit them.
#
# The address sanitizer does not follow __tls_get_addr: the sanitizer runtime of g++ 12 guesses
# the bounds of a library's dynamic TLS block from the 16 bytes before it when the block starts
# 16 bytes into a page, and reads nonsense there when the block came from its own malloc. The
# GL driver's LLVM (loaded with the driver, so its TLS is dynamic) gets such a block now and
# then, and the leak check at exit then scans from an address near zero and dies ("Tracer
# caught signal 11"). Without it the leak check no longer takes such blocks as roots; our own
# libraries are linked, not loaded, so their thread-local data is static TLS and still scanned.
function(kiv_sanitizer_environment out)
    set(environment)
    if(KIV_SANITIZE MATCHES "address")
        list(APPEND environment "ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0"
            "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt:print_suppressions=0")
    endif()
    if(KIV_SANITIZE MATCHES "thread")
        list(APPEND environment
            "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan-suppressions.txt:print_suppressions=0:second_deadlock_stack=1")
    endif()
    if(KIV_SANITIZE MATCHES "undefined")
        list(APPEND environment "UBSAN_OPTIONS=print_stacktrace=1")
    endif()
    set(${out} "${environment}" PARENT_SCOPE)
endfunction()

function(kiv_tests target)
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    # Discovery runs at test time so that cases needing a display or a device are listed
    # inside the test environment, never during the build.
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${ARG_LABEL} ${ARG_PROPERTIES}
        DISCOVERY_TIMEOUT 60)
    if(KIV_SANITIZE)
        # The cases are only known at test time: an include file run after the discovery's sets
        # the environment on all of them (a list does not survive the discovery's PROPERTIES).
        kiv_sanitizer_environment(environment)
        set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_sanitizer_environment.cmake")
        file(WRITE ${script}
            "if(${target}_TESTS)\n"
            "    set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")\n"
            "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
    endif()
endfunction()
