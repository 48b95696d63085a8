if(TARGET bench_all)
  tavrin_add_bench(bench_shell ${CMAKE_SOURCE_DIR}/bench/shell_bench.cpp)
endif()
