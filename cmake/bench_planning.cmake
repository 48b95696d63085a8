if(TARGET bench_all)
  tavrin_add_bench(bench_planning ${CMAKE_SOURCE_DIR}/bench/planning_bench.cpp)
endif()
