# `ai_undo`'s store operation against a same-run SQLite baseline. `make bench` runs it in full;
# ctest runs its quick mode, which fails only when a side does not do its work.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  tavrin_add_bench(bench_ai_undo ${CMAKE_SOURCE_DIR}/bench/ai_undo_bench.cpp)
  if(TAVRIN_WITH_TESTS)
    set_target_properties(bench_ai_undo PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_ai_undo_quick COMMAND bench_ai_undo --quick)
    set_tests_properties(bench_ai_undo_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
