# One static library per subsystem directory. Sources: <dir>/src/*.cpp and
# the .cpp files of <dir> and its sub-folders (tests/ aside); public headers:
# <dir>/include when present, else <dir>, with sub-folder headers included
# by their path from there ("aero/VskPmAirfoil.h").
function(vt_library name)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  file(GLOB_RECURSE top_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER top_srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/(src|tests)/")
  add_library(${name} STATIC ${srcs} ${top_srcs})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  elseif(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    vt_tests(${name})
  endif()
endfunction()

include(GoogleTest)

# Test programs of a library, each a GoogleTest executable whose cases CTest
# runs one by one (so `ctest -j` spreads the slow ones over the cores):
#   <lib>_tests  from <dir>/tests/*.cpp, the unit tests;
#   <lib>_fuzz   from <dir>/tests/fuzz/*.cpp, the long seeded random runs
#                (damaged files, random packets, random flights), labelled
#                `fuzz` so `ctest -L fuzz` or `-LE fuzz` picks or skips them.
# Both see VT_TEST_DATA (<dir>/tests/data) as a macro and in the environment,
# beside the settings in VT_TEST_ENV (the sanitizers' options), and the
# source tree as VT_SOURCE_DIR (__FILE__ may be relative: ccache's base_dir).
# The cases are listed when ctest runs, not at build time, so building stays
# fast and works with the sanitizers.
function(vt_tests lib)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  file(GLOB unit_srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB fuzz_srcs CONFIGURE_DEPENDS ${dir}/fuzz/*.cpp)
  foreach(kind tests fuzz)
    if(kind STREQUAL "tests")
      set(srcs ${unit_srcs})
      set(labels unit)
    else()
      set(srcs ${fuzz_srcs})
      set(labels fuzz)
    endif()
    if(NOT srcs)
      continue()
    endif()
    set(exe ${lib}_${kind})
    add_executable(${exe} ${srcs})
    target_include_directories(${exe} PRIVATE ${dir})
    target_link_libraries(${exe} PRIVATE ${lib} testsupport ${A_DEPS}
                          GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE VT_TEST_DATA="${dir}/data" VT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${exe}
      TEST_PREFIX "${lib}."
      TEST_LIST ${exe}_cases
      EXTRA_ARGS --gtest_brief=1
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${labels} TIMEOUT 600)
    # The environment is set by a script of its own that runs after the
    # listing: gtest_discover_tests would split a list value such as
    # "VT_TEST_DATA=...;ASAN_OPTIONS=..." into separate properties.
    set(env "VT_TEST_DATA=${dir}/data" ${VT_TEST_ENV})
    set(env_script ${CMAKE_CURRENT_BINARY_DIR}/${exe}_env.cmake)
    file(WRITE ${env_script}
      "foreach(t IN LISTS ${exe}_cases)\n"
      "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT [==[${env}]==])\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_script})
  endforeach()
endfunction()

# Links more libraries into the test programs of a library, those it has.
function(vt_test_link lib)
  foreach(exe ${lib}_tests ${lib}_fuzz)
    if(TARGET ${exe})
      target_link_libraries(${exe} PRIVATE ${ARGN})
    endif()
  endforeach()
endfunction()

# A program of the suite, placed in the runnable tree's bin directory.
function(vt_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VT_BIN_DIR})
endfunction()

# vt_libfuzzer_project(<target>): builds <dir>/tests/libfuzzer, a project of
# its own, with clang (the main build may use g++) into
# <build>/<dir>/libfuzzer, and sets <out_var> there; false when clang is
# missing. The caller adds the CTest runs.
function(vt_libfuzzer_project target out_var)
  find_program(VT_CLANG NAMES clang-14 clang)
  find_program(VT_CLANGXX NAMES clang++-14 clang++)
  if(NOT (VT_CLANG AND VT_CLANGXX))
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  include(ExternalProject)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/libfuzzer)
  ExternalProject_Add(${target}
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/libfuzzer
    BINARY_DIR ${dir}
    CMAKE_ARGS -DCMAKE_C_COMPILER=${VT_CLANG} -DCMAKE_CXX_COMPILER=${VT_CLANGXX}
               -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_ROOT=${PROJECT_SOURCE_DIR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  set(${out_var} ${dir} PARENT_SCOPE)
endfunction()
