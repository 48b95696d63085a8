# The schedule validator, the workspace's "schedule" and "move" against same-run baselines.
# `make bench` runs it in full; ctest runs its quick mode, which fails only when a side does not
# do its work.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  tavrin_add_bench(bench_project_plan ${CMAKE_SOURCE_DIR}/bench/project_plan_bench.cpp)
  if(TAVRIN_WITH_TESTS)
    set_target_properties(bench_project_plan PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_project_plan_quick COMMAND bench_project_plan --quick)
    set_tests_properties(bench_project_plan_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
