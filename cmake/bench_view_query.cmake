# `view_query` over a large workspace against same-run hand-written SQL. `make bench` runs it in
# full; ctest runs its quick mode on a smaller workspace, which fails only when a side does not
# do its work.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  tavrin_add_bench(bench_view_query ${CMAKE_SOURCE_DIR}/bench/view_query_bench.cpp)
  if(TAVRIN_WITH_TESTS)
    set_target_properties(bench_view_query PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_view_query_quick COMMAND bench_view_query --quick)
    set_tests_properties(bench_view_query_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
