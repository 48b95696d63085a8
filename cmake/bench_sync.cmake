# The sync driver: `prepare_entity_operations` on 10,000 syncable rows, all in step and with
# half of them changed, against plain reads of the same rows in the same run. `make bench` runs
# it in full; ctest runs its quick mode, which fails only when a side does not do its work.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  tavrin_add_bench(bench_sync ${CMAKE_SOURCE_DIR}/bench/sync_bench.cpp)
  if(TAVRIN_WITH_TESTS)
    set_target_properties(bench_sync PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_sync_quick COMMAND bench_sync --quick)
    set_tests_properties(bench_sync_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
