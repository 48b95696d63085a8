if(TARGET bench_all)
  tavrin_add_bench(bench_open ${CMAKE_SOURCE_DIR}/bench/open_bench.cpp)
endif()
