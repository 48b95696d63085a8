# The workspace's lifecycle "remove" against a same-run SQLite baseline. `make bench` runs it in
# full; ctest runs its quick mode, which fails only when the two sides change different rows.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  tavrin_add_bench(bench_project_workspace ${CMAKE_SOURCE_DIR}/bench/project_workspace_bench.cpp)
  if(TAVRIN_WITH_TESTS)
    set_target_properties(bench_project_workspace PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_project_workspace_quick COMMAND bench_project_workspace --quick)
    set_tests_properties(bench_project_workspace_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
