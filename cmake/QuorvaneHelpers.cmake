# Shared build conventions: every target of ours gets the same warnings and
# include layout, and every test the same headless environment.

set(QUORVANE_WARNINGS -Wall -Wextra)

# quorvane_add_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Creates the static library qv_<name>; its folder is its public include root.
function(quorvane_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(qv_${name} STATIC ${ARG_SOURCES})
    target_include_directories(qv_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(qv_${name} PRIVATE ${QUORVANE_WARNINGS})
    target_link_libraries(qv_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# quorvane_add_test(<name> SOURCES ... LIBS ... [ENVIRONMENT ...] [TIMEOUT s] [LABELS ...] [XVFB] [KEYRING])
# One Qt Test executable registered with CTest. HOME and XDG_CONFIG_HOME point
# into a per-test folder so no test touches a real user's save folder, and
# the session bus address nowhere, so none reaches a real user's password
# store. XVFB runs it on an X display of its own (tests/run-on-xvfb) instead
# of the offscreen platform, for what needs real OpenGL windows (web views).
# KEYRING runs it on a private session bus with a Secret Service of its own
# (tests/run-with-keyring).
function(quorvane_add_test name)
    cmake_parse_arguments(ARG "XVFB;KEYRING" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${QUORVANE_WARNINGS})
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS})
    set(home ${CMAKE_BINARY_DIR}/testhome/${name})
    if(ARG_XVFB)
        add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/run-on-xvfb $<TARGET_FILE:${name}>)
    elseif(ARG_KEYRING)
        add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/run-with-keyring $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    # The sanitizers slow a program down several times over (the thread
    # sanitizer most): the same test gets that much longer.
    if(QUORVANE_TSAN OR QUORVANE_ASAN)
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 5")
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        LABELS "${ARG_LABELS}"
        ENVIRONMENT "HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_CACHE_HOME=${home}/.cache;XDG_DATA_HOME=${home}/.local/share;DBUS_SESSION_BUS_ADDRESS=unix:path=${home}/no-session-bus;QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;QUORVANE_RESOURCES_DIR=${QUORVANE_MACOS_DIR}/Resources;QUORVANE_MACOS_DIR=${QUORVANE_MACOS_DIR};${ARG_ENVIRONMENT}")
endfunction()

# quorvane_add_benchmark(<name> SOURCES ... LIBS ...)
# Built only with QUORVANE_BUILD_BENCH (scripts/bench); the target
# "benchmarks" builds them all.
function(quorvane_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${QUORVANE_WARNINGS})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
    add_dependencies(benchmarks ${name})
endfunction()

# Places an executable inside the bundle's Contents/MacOS folder.
function(quorvane_bundle_executable target)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUORVANE_MACOS_DIR})
endfunction()
