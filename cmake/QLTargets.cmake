# Targets are made from the sources found in their folders, so that a class
# added as a header/source pair needs no edit of the build files.

# ql_add_library(<name> FOLDERS <dir>... [LIBS <lib>...])
function(ql_add_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LIBS" ${ARGN})
  set(sources)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    # A fixture folder may hold the fixtures' own tests: those build into test programs.
    list(FILTER found EXCLUDE REGEX "_test\\.cpp$")
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    # A folder set that holds only headers so far.
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  # Every project include is written from the top of the tree ("win-common/log/Logger.h",
  # "platform/UniqueFd.h") or, for generated headers, from the top of the build
  # tree ("generated/QLVersion.h", "proto/quillora.pb.h").
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${name} ${scope} ${ARG_LIBS})
endfunction()

# ql_add_common_folder(<folder> [USES <folder>...] [LIBS <lib>...]): the library
# qlcommon_<folder> of win-common/<folder>, on the platform layer and the folders
# of the common library that it USES, each made by an earlier call. Its code
# includes no other folder of the common library: tools/check-style.sh reads
# these calls (one a line) and holds every include under win-common/ to them.
function(ql_add_common_folder folder)
  cmake_parse_arguments(ARG "" "" "USES;LIBS" ${ARGN})
  set(libs qlplatform)
  foreach(used IN LISTS ARG_USES)
    if(NOT TARGET qlcommon_${used})
      message(FATAL_ERROR "win-common/${folder} uses win-common/${used}, which is not made before it")
    endif()
    list(APPEND libs qlcommon_${used})
  endforeach()
  ql_add_library(qlcommon_${folder} FOLDERS ${folder} LIBS ${libs} ${ARG_LIBS})
endfunction()

# ql_add_test_folder(<folder> LIBS <lib>...): one GoogleTest program per test folder.
function(ql_add_test_folder folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" target "test_${folder}")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target} TEST_LIST ${target}_TESTS DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  ql_sanitizer_test_environment(${target}_TESTS)
endfunction()

# ql_sanitizer_test_environment(<list variable>): gives the tests that CTest finds in
# the variable, once the test program has listed them, the run-time checkers' options
# (QL_SANITIZER_ENVIRONMENT). A script of CTest's does it, since the names are known
# only then; the options are several variables, which the discovery's own PROPERTIES
# would split apart.
function(ql_sanitizer_test_environment test_list)
  if(NOT QL_SANITIZER_ENVIRONMENT)
    return()
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${test_list}_environment.cmake)
  file(WRITE ${script}
       "if(${test_list})\n"
       "  set_tests_properties(\${${test_list}} PROPERTIES ENVIRONMENT \"${QL_SANITIZER_ENVIRONMENT}\")\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
