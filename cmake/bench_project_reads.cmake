# The project reads against same-run SQLite baselines. `make bench` runs it in full; ctest runs
# its quick mode, which fails only when the two sides read different rows.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  tavrin_add_bench(bench_project_reads ${CMAKE_SOURCE_DIR}/bench/project_reads_bench.cpp)
  if(TAVRIN_WITH_TESTS)
    # The quick run below is a test, so the default build (`make test`) builds the driver.
    set_target_properties(bench_project_reads PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_project_reads_quick COMMAND bench_project_reads --quick)
    set_tests_properties(bench_project_reads_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
