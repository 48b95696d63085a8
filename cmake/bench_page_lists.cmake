# The page benchmark of the lists: the real program on generated workspaces of 10,000 and
# 100,000 tasks, driven through WebKitWebDriver, one table of ratios (`make bench`).
if(TARGET bench_all AND TAVRIN_WITH_SHELL AND NOT TAVRIN_FUZZ)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  find_package(GTest REQUIRED)
  tavrin_add_bench(bench_page_lists
    ${CMAKE_SOURCE_DIR}/bench/page_lists_bench.cpp
    ${CMAKE_SOURCE_DIR}/tests/e2e/e2e_support.cpp
    ${CMAKE_SOURCE_DIR}/tests/e2e/page_actions.cpp
    ${CMAKE_SOURCE_DIR}/tests/e2e/large_workspace.cpp)
  target_include_directories(bench_page_lists PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(bench_page_lists PRIVATE PkgConfig::HTTPLIB PkgConfig::X11 PkgConfig::CURL GTest::gtest)
  target_compile_definitions(bench_page_lists PRIVATE
    TAVRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TAVRIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(bench_page_lists tavrin)
endif()
