# The entity export on about 100,000 catalogue rows, with an empty and with a full mirror, against
# a plain read of the same data in the same run. `make bench` runs it in full; ctest runs its
# quick mode, which fails only when a side does not do its work.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  tavrin_add_bench(bench_entity_mirror ${CMAKE_SOURCE_DIR}/bench/entity_mirror_bench.cpp)
  if(TAVRIN_WITH_TESTS)
    set_target_properties(bench_entity_mirror PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_entity_mirror_quick COMMAND bench_entity_mirror --quick)
    set_tests_properties(bench_entity_mirror_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
