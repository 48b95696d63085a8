# The sync driver: `prepare_entity_operations` on 10,000 syncable rows, all in step and with
# half of them changed, against plain reads of the same rows in the same run; and the reading of
# changes pages and snapshots from the loopback sync service against plain libcurl GETs parsed by
# nlohmann::json. `make bench` runs it in full; ctest runs its quick mode, which fails only when a
# side does not do its work.
if(TARGET bench_all AND NOT TAVRIN_FUZZ)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  tavrin_add_bench(bench_sync
    ${CMAKE_SOURCE_DIR}/bench/sync_bench.cpp
    ${CMAKE_SOURCE_DIR}/bench/sync_reading.cpp
    ${CMAKE_SOURCE_DIR}/tests/fakes/https_fake.cpp
    ${CMAKE_SOURCE_DIR}/tests/fakes/sync_service.cpp)
  target_include_directories(bench_sync PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(bench_sync PRIVATE PkgConfig::HTTPLIB PkgConfig::CURL)
  if(TAVRIN_WITH_TESTS)
    set_target_properties(bench_sync PROPERTIES EXCLUDE_FROM_ALL OFF)
    enable_testing()
    add_test(NAME bench_sync_quick COMMAND bench_sync --quick)
    set_tests_properties(bench_sync_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
