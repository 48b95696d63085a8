if(TARGET bench_all)
  tavrin_add_bench(bench_prepare_daily ${CMAKE_SOURCE_DIR}/bench/prepare_daily_bench.cpp)
endif()
