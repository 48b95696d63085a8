if(TARGET bench_all)
  tavrin_add_bench(bench_schema_walks ${CMAKE_SOURCE_DIR}/bench/schema_walks_bench.cpp)
endif()
