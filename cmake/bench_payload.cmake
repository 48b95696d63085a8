if(TARGET bench_all)
  tavrin_add_bench(bench_payload ${CMAKE_SOURCE_DIR}/bench/payload_bench.cpp)
endif()
