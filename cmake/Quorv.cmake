# Shared helpers for the folders' CMakeLists.

# Adds every immediate subfolder of the calling folder that has a CMakeLists.txt.
function(quorv_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# quorv_add_test_suite(NAME name SOURCES a.cpp b.cpp LIBS lib...)
# One GoogleTest executable, its cases registered with CTest one by one.
function(quorv_add_test_suite)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(TARGET quorv_test_support)
    target_link_libraries(${T_NAME} PRIVATE quorv_test_support)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    QUORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUORV_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QUORV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120)
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/QuorvResources.cmake)
