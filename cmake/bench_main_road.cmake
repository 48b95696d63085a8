# The main-road driver: one table of the main road's commands against same-run baselines, and
# start-up and memory against MiniBrowser. `make bench` runs it in full; ctest runs its quick
# mode once and checks only that every row is printed.
if(TARGET bench_all AND TAVRIN_WITH_SHELL AND NOT TAVRIN_FUZZ)
  tavrin_add_browser_bench(bench_main_road
    ${CMAKE_SOURCE_DIR}/bench/main_road_bench.cpp
    ${CMAKE_SOURCE_DIR}/bench/main_road_browser.cpp)
  if(TAVRIN_WITH_TESTS)
    # The quick run below is a test, so the default build (`make test`) builds the driver.
    set_target_properties(bench_main_road PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_main_road_quick
      COMMAND ${CMAKE_COMMAND} -DDRIVER=$<TARGET_FILE:bench_main_road>
              -P ${CMAKE_SOURCE_DIR}/bench/main_road_check.cmake)
    set_tests_properties(bench_main_road_quick PROPERTIES TIMEOUT 600)
  endif()
endif()
