# `recurrence_snapshot` against a same-run SQLite baseline. `make bench` runs it in full; ctest
# runs its quick mode, which fails only when a side does not do its work.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  tavrin_add_bench(bench_recurrence_snapshot ${CMAKE_SOURCE_DIR}/bench/recurrence_snapshot_bench.cpp)
  if(TAVRIN_WITH_TESTS)
    set_target_properties(bench_recurrence_snapshot PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_recurrence_snapshot_quick COMMAND bench_recurrence_snapshot --quick)
    set_tests_properties(bench_recurrence_snapshot_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
