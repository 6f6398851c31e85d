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

# One GoogleTest executable per library, from <dir>/tests/*.cpp, registered
# with CTest as one test. VT_TEST_DATA points at <dir>/tests/data.
function(vt_tests lib)
  cmake_parse_arguments(A "" "" "DEPS;ENV" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe ${lib}_tests)
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE ${lib} testsupport ${A_DEPS}
                        GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE VT_TEST_DATA="${dir}/data")
  add_test(NAME ${lib} COMMAND ${exe} --gtest_brief=1)
  set_tests_properties(${lib} PROPERTIES
    ENVIRONMENT "VT_TEST_DATA=${dir}/data;${A_ENV}"
    TIMEOUT 600)
endfunction()

# A program of the suite, placed in the runnable tree's bin directory.
function(vt_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VT_BIN_DIR})
endfunction()
