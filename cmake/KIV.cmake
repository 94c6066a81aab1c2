# Helpers shared by every library folder.
#
# kiv_library(<target> ALIAS <ns::name> [SOURCES_GLOB <globs...>] [PUBLIC <deps>] [PRIVATE <deps>])
#   A shared library from the folder's sources (*.cpp of the folder and the listed globs).
# kiv_tests(<target> LABEL <label> SOURCES <files...> LIBS <deps...> [PROPERTIES <name value...>])
#   One GoogleTest executable registered with CTest, every case carrying the label and the
#   extra test properties (e.g. RESOURCE_LOCK for cases that share a device).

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
endfunction()
