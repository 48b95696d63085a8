# `bench_all` builds every benchmark and runs them one after another (`make bench`). Each
# benchmark's own fragment (cmake/bench_<name>.cmake) adds its binary with tavrin_add_bench.
if(TAVRIN_WITH_BENCH AND NOT TARGET bench_all)
  find_package(benchmark REQUIRED)
  add_custom_target(bench_all)
  function(tavrin_add_bench name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE tavrin_core benchmark::benchmark)
    add_custom_command(TARGET bench_all POST_BUILD COMMAND ${name} VERBATIM)
    add_dependencies(bench_all ${name})
  endfunction()
endif()
