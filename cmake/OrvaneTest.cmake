# orvane_add_test(NAME <name> LABEL <unit|ui|x11|e2e> SOURCES <files...> LIBS <targets...>)
#
# One GoogleTest executable per unit, registered with CTest under its label. Tests labelled "ui" run
# with the offscreen Qt platform; tests labelled "x11" run with an X server of their own (tests/run-with-xvfb).
# The target orvane_<label>_tests builds every test of one label (scripts/test builds the unit and ui
# tests alone with the sanitizers).
function(orvane_add_test)
    cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
    if(NOT T_LABEL)
        set(T_LABEL unit)
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    if(NOT TARGET orvane_${T_LABEL}_tests)
        add_custom_target(orvane_${T_LABEL}_tests)
    endif()
    add_dependencies(orvane_${T_LABEL}_tests ${T_NAME})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} orvane_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    if(T_LABEL STREQUAL "x11")
        add_test(NAME ${T_NAME} COMMAND ${PROJECT_SOURCE_DIR}/tests/run-with-xvfb $<TARGET_FILE:${T_NAME}>)
    else()
        add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL} TIMEOUT 120)
    if(T_LABEL STREQUAL "x11" OR T_LABEL STREQUAL "e2e")
        # These tests start servers of their own (X, PulseAudio) and wait on real time: one at a time.
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK desktop)
    endif()
    if(T_LABEL STREQUAL "ui")
        set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    endif()
    if(ORVANE_SANITIZE)
        # Every finding ends the test, with the stack that led to it.
        set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT
            "ASAN_OPTIONS=halt_on_error=1"
            "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
            "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/leak-suppressions.txt:print_suppressions=0")
    endif()
endfunction()
