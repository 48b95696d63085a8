# A leaf's status completion and its undo against same-run SQLite baselines. `make bench` runs it
# in full; ctest runs its quick mode, which fails only when a side does not do its work.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  tavrin_add_bench(bench_task_status ${CMAKE_SOURCE_DIR}/bench/task_status_bench.cpp)
  if(TAVRIN_WITH_TESTS)
    set_target_properties(bench_task_status PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_task_status_quick COMMAND bench_task_status --quick)
    set_tests_properties(bench_task_status_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
