# A cascade delete and the trash read against same-run SQLite baselines. `make bench` runs it in
# full; ctest runs its quick mode, which fails only when a side does not do its work.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  tavrin_add_bench(bench_trash ${CMAKE_SOURCE_DIR}/bench/trash_bench.cpp)
  if(TAVRIN_WITH_TESTS)
    set_target_properties(bench_trash PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_trash_quick COMMAND bench_trash --quick)
    set_tests_properties(bench_trash_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
