# The crash test of capture: its own binary (it re-runs itself as the child that is killed),
# registered with ctest as one test.
if(TAVRIN_WITH_TESTS AND NOT TAVRIN_FUZZ)
  enable_testing()
  find_package(GTest REQUIRED)
  add_executable(tavrin_crash_test ${CMAKE_SOURCE_DIR}/tests/crash/crash_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/private_home.cpp)
  target_include_directories(tavrin_crash_test PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(tavrin_crash_test PRIVATE tavrin_app GTest::gtest)
  target_compile_definitions(tavrin_crash_test PRIVATE
    TAVRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TAVRIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME tavrin_crash_test COMMAND tavrin_crash_test)
  set_tests_properties(tavrin_crash_test PROPERTIES TIMEOUT 900
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
