# The page benchmark of the lists: the real program on generated workspaces of 10,000 and
# 100,000 tasks, driven through WebKitWebDriver, one table of ratios (`make bench`).
if(TARGET bench_all AND TAVRIN_WITH_SHELL AND NOT TAVRIN_FUZZ)
  tavrin_add_browser_bench(bench_page_lists ${CMAKE_SOURCE_DIR}/bench/page_lists_bench.cpp)
endif()
