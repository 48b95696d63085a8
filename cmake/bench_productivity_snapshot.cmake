# The workspace snapshot and the task edit against same-run SQLite baselines. `make bench` runs
# it in full; ctest runs its quick mode, which fails only when the two sides read different rows.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  tavrin_add_bench(bench_productivity_snapshot ${CMAKE_SOURCE_DIR}/bench/productivity_snapshot_bench.cpp)
  if(TAVRIN_WITH_TESTS)
    set_target_properties(bench_productivity_snapshot PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_productivity_snapshot_quick COMMAND bench_productivity_snapshot --quick)
    set_tests_properties(bench_productivity_snapshot_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
