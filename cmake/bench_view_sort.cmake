if(TARGET bench_all)
  tavrin_add_bench(bench_view_sort ${CMAKE_SOURCE_DIR}/bench/view_sort_bench.cpp)
endif()
