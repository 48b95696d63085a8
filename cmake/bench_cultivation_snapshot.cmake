# `cultivation_snapshot` against a same-run SQLite baseline at three sizes. `make bench` runs it
# in full; ctest runs its quick mode, which fails only when a side does not do its work.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  tavrin_add_bench(bench_cultivation_snapshot ${CMAKE_SOURCE_DIR}/bench/cultivation_snapshot_bench.cpp)
  if(TAVRIN_WITH_TESTS)
    set_target_properties(bench_cultivation_snapshot PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_cultivation_snapshot_quick COMMAND bench_cultivation_snapshot --quick)
    set_tests_properties(bench_cultivation_snapshot_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
