if(TARGET bench_all)
  tavrin_add_bench(bench_habit_snapshot ${CMAKE_SOURCE_DIR}/bench/habit_snapshot_bench.cpp)
endif()
