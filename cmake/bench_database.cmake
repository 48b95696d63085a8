if(TARGET bench_all)
  tavrin_add_bench(bench_database_queue ${CMAKE_SOURCE_DIR}/bench/database_queue_bench.cpp)
endif()
