# The sync's bounds in time and memory: captures while a 5,000-batch pulled page is applied
# against captures on an idle database, and the memory of applying a 200,000-entity recovery
# snapshot against its JSON size. `make bench` runs it in full; ctest runs its quick mode, which
# fails only when a side does not do its work.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  tavrin_add_bench(bench_sync_bounds ${CMAKE_SOURCE_DIR}/bench/sync_bounds_bench.cpp)
  if(TAVRIN_WITH_TESTS)
    set_target_properties(bench_sync_bounds PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_sync_bounds_quick COMMAND bench_sync_bounds --quick)
    set_tests_properties(bench_sync_bounds_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
