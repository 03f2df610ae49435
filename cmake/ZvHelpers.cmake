# Adds each listed folder that holds a CMakeLists.txt; a folder that does not exist yet
# is skipped, so subsystems join the build simply by gaining their CMakeLists.txt.
function(zv_add_subdirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Adds every immediate subfolder that holds a CMakeLists.txt, in name order.
function(zv_add_all_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(dir IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# The headers most test sources include, parsed once per build into a precompiled header that
# every test program reuses: one with GoogleTest and the standard library, and one that adds the
# Qt widgets for the tests that include Qt headers. A precompiled header is taken only where the
# compiler flags and the macros it depends on match those it was made with, so each is made on a
# target of its own with the test programs' flags; a program it does not fit (its Qt modules
# differ, such as one on Qt Network) reads the headers as text instead, with the same result.
set(ZV_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <filesystem> <fstream> <functional> <memory> <string>
  <thread> <vector>)
set(ZV_TEST_QT_PCH_HEADERS <QApplication> <QCheckBox> <QComboBox> <QDialog> <QLabel> <QLineEdit>
  <QPushButton> <QWidget>)

# In the sanitizer builds the libraries are optimised (-O1) so that the tests run quickly, while
# a test program's own sources are only lightly optimised (-Og): they are mostly assertion
# macros, whose instrumented -O1 took most of those builds' time. Not -O0: the inline functions
# and templates a test source instantiates are also what the libraries call where the linker
# keeps the test's copy, and unoptimised they made some tests several times slower. The
# sanitizers check the same code either way.
if(ZV_SANITIZE OR ZV_SANITIZE_THREAD)
  set(ZV_TEST_SOURCE_OPTIONS -Og)
else()
  set(ZV_TEST_SOURCE_OPTIONS)
endif()

# -pthread defines a macro the precompiled headers depend on, and many targets get it from the
# libraries below them (PortAudio's); every target that shares a header is built with it.
set(ZV_PCH_OPTIONS -pthread)

# zv_add_pch_maker(name SOURCE file LIBS lib ... OPTIONS option ... HEADERS header ...)
# A target that makes a precompiled header for others to reuse, with their flags.
function(zv_add_pch_maker name)
  cmake_parse_arguments(P "" "SOURCE" "LIBS;OPTIONS;HEADERS" ${ARGN})
  add_library(${name} OBJECT ${P_SOURCE})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_compile_options(${name} PRIVATE ${P_OPTIONS} ${ZV_PCH_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

# The targets that make the tests' precompiled headers; made with the first test program.
function(zv_make_test_pch)
  if(TARGET zv_test_pch)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/test_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The tests' precompiled header is made with this target.\n")
  zv_add_pch_maker(zv_test_pch SOURCE ${source} LIBS GTest::gtest Threads::Threads
    OPTIONS ${ZV_TEST_SOURCE_OPTIONS} HEADERS ${ZV_TEST_PCH_HEADERS})
  zv_add_pch_maker(zv_test_qt_pch SOURCE ${source} LIBS GTest::gtest Threads::Threads Qt6::Widgets
    OPTIONS ${ZV_TEST_SOURCE_OPTIONS} HEADERS ${ZV_TEST_PCH_HEADERS} ${ZV_TEST_QT_PCH_HEADERS})
endfunction()

# zv_add_test(name SOURCES a_test.cpp ... LIBS lib ... [RUNNER script])
# A GoogleTest program registered with CTest; widget tests run on the offscreen platform. A
# RUNNER script starts the program (its path the script's first argument) in a setting of its
# own, such as a display server with a window manager.
function(zv_add_test name)
  if(NOT ZV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "RUNNER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # zv_common: the test helpers (common/test_support.h) stand on it.
  target_link_libraries(${name} PRIVATE ${T_LIBS} zv_common GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    ZV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata"
    ZV_BIN_DIR="${ZV_BIN_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${ZV_TEST_SOURCE_OPTIONS} ${ZV_PCH_OPTIONS})
  set(uses_qt OFF)
  foreach(source IN LISTS T_SOURCES)
    file(STRINGS ${source} qobject REGEX "Q_OBJECT" LIMIT_COUNT 1)
    if(qobject)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
    file(STRINGS ${source} qt_include REGEX "^#include <Q" LIMIT_COUNT 1)
    if(qt_include)
      set(uses_qt ON)
    endif()
  endforeach()
  zv_make_test_pch()
  if(uses_qt)
    # the widgets the header holds, also where it is read as text
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
    target_precompile_headers(${name} REUSE_FROM zv_test_qt_pch)
  else()
    target_precompile_headers(${name} REUSE_FROM zv_test_pch)
  endif()
  # One CTest entry per program: starting a sanitized process per test case costs more than
  # the tests themselves.
  if(T_RUNNER)
    add_test(NAME ${name} COMMAND ${T_RUNNER} $<TARGET_FILE:${name}> WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 900)
endfunction()

# zv_add_bench(name SOURCES a_bench.cpp ... LIBS lib ...)
function(zv_add_bench name)
  if(NOT ZV_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# zv_add_fuzz(name SOURCES a_fuzz.cpp ... LIBS lib ... CORPUS dir ...)
# A fuzz target: its sources define LLVMFuzzerTestOneInput; the corpus folders (relative to the
# calling folder) hold its seeds and the inputs of every finding. With ZV_FUZZ a libFuzzer
# program in <build>/fuzz, listed with its corpus in <build>/fuzz/<name>.corpus for
# scripts/fuzz.sh; otherwise, in a test build, a program that runs each corpus input once,
# registered with CTest.
if(ZV_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
  # Each configure lists the targets anew.
  file(GLOB stale_lists ${CMAKE_BINARY_DIR}/fuzz/*.corpus)
  if(stale_lists)
    file(REMOVE ${stale_lists})
  endif()
endif()
function(zv_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(NOT F_CORPUS)
    message(FATAL_ERROR "zv_add_fuzz(${name}): no CORPUS folder")
  endif()
  set(corpus)
  foreach(dir IN LISTS F_CORPUS)
    get_filename_component(dir ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND corpus ${dir})
  endforeach()
  if(ZV_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS} zv_fuzz_support Threads::Threads)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    list(JOIN corpus "\n" lines)
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.corpus "${lines}\n")
    add_dependencies(fuzzers ${name})
  elseif(ZV_BUILD_TESTS)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS} zv_fuzz_support zv_fuzz_replay Threads::Threads)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name} ${corpus} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
  else()
    return()
  endif()
  target_compile_definitions(${name} PRIVATE
    ZV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata"
    ZV_BIN_DIR="${ZV_BIN_DIR}")
endfunction()

# Every target defined in a folder and the folders below it.
function(zv_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zv_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The libraries of windows (those that link Qt Widgets themselves) share one precompiled header
# of the Qt headers most of their sources include, made once on a target of its own with their
# flags; called once every folder has been added.
set(ZV_QT_PCH_HEADERS <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGridLayout> <QHBoxLayout>
  <QHeaderView> <QLabel> <QLineEdit> <QPainter> <QPushButton> <QToolButton> <QVBoxLayout> <QWidget>)
function(zv_share_qt_pch)
  zv_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(users)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(type STREQUAL "STATIC_LIBRARY" AND libs AND "Qt6::Widgets" IN_LIST libs)
      list(APPEND users ${target})
    endif()
  endforeach()
  if(NOT users)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/qt_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The window libraries' precompiled header is made with this target.\n")
  zv_add_pch_maker(zv_qt_pch SOURCE ${source} LIBS Qt6::Widgets HEADERS ${ZV_QT_PCH_HEADERS})
  foreach(target IN LISTS users)
    target_compile_options(${target} PRIVATE ${ZV_PCH_OPTIONS})
    target_precompile_headers(${target} REUSE_FROM zv_qt_pch)
  endforeach()
endfunction()
