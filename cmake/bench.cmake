# `bench_all` builds every benchmark; `make bench` then runs them one after another through
# bench/run_benchmarks.sh, which reads their names and paths from benchmarks.txt in the build
# tree. Each benchmark's own fragment (cmake/bench_<name>.cmake) adds its binary with
# tavrin_add_bench. Benchmarks are not part of the default build: `make test` builds only
# those that a test runs.
if(TAVRIN_WITH_BENCH AND NOT TARGET bench_all)
  find_package(benchmark REQUIRED)
  add_custom_target(bench_all)
  set_property(GLOBAL PROPERTY TAVRIN_BENCHMARKS)
  function(tavrin_add_bench name)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARGN})
    target_link_libraries(${name} PRIVATE tavrin_app benchmark::benchmark)
    # A benchmark is run, not debugged: without the core's debug information each binary is a
    # thirtieth of its size.
    target_link_options(${name} PRIVATE -Wl,--strip-debug)
    add_dependencies(bench_all ${name})
    set_property(GLOBAL APPEND PROPERTY TAVRIN_BENCHMARKS ${name})
  endfunction()
  # A benchmark that drives the real program through WebKitWebDriver, with the end-to-end
  # suite's support for sessions, page actions and the generated large workspace.
  function(tavrin_add_browser_bench name)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
    find_package(GTest REQUIRED)
    tavrin_add_bench(${name} ${ARGN}
      ${CMAKE_SOURCE_DIR}/tests/e2e/e2e_support.cpp
      ${CMAKE_SOURCE_DIR}/tests/e2e/page_actions.cpp
      ${CMAKE_SOURCE_DIR}/tests/e2e/large_workspace.cpp)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE PkgConfig::HTTPLIB PkgConfig::X11 PkgConfig::CURL GTest::gtest)
    target_compile_definitions(${name} PRIVATE
      TAVRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TAVRIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(${name} tavrin)
  endfunction()
  # Written once every fragment has added its benchmarks: one "name path" line each, in the
  # order they were added.
  function(tavrin_write_benchmark_list)
    get_property(names GLOBAL PROPERTY TAVRIN_BENCHMARKS)
    set(lines "")
    foreach(name IN LISTS names)
      string(APPEND lines "${name} $<TARGET_FILE:${name}>\n")
    endforeach()
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/benchmarks.txt CONTENT "${lines}")
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tavrin_write_benchmark_list)
endif()
