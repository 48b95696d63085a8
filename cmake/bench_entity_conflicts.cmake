# The conflict list the sidebar polls, with one blocked operation against none, in the same run.
# `make bench` runs it in full; ctest runs its quick mode, which fails only when a side does not
# do its work.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  tavrin_add_bench(bench_entity_conflicts ${CMAKE_SOURCE_DIR}/bench/entity_conflicts_bench.cpp)
  if(TAVRIN_WITH_TESTS)
    set_target_properties(bench_entity_conflicts PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_entity_conflicts_quick COMMAND bench_entity_conflicts --quick)
    set_tests_properties(bench_entity_conflicts_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
