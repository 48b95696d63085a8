# The end-to-end suite: WebKitWebDriver drives the real executable under a private Xvfb.
# One binary with shared sessions, registered with ctest as one test.
if(TAVRIN_WITH_TESTS AND TAVRIN_WITH_SHELL)
  enable_testing()
  find_package(GTest REQUIRED)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  file(GLOB TAVRIN_E2E_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.cpp)
  # The loopback services of tests/fakes/, and the account files the signed-in walks write.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_executable(tavrin_e2e ${TAVRIN_E2E_SOURCES}
    ${CMAKE_SOURCE_DIR}/tests/fakes/https_fake.cpp ${CMAKE_SOURCE_DIR}/tests/fakes/ai_run_model.cpp
    ${CMAKE_SOURCE_DIR}/tests/fakes/sync_service.cpp
    ${CMAKE_SOURCE_DIR}/tests/test_main.cpp ${CMAKE_SOURCE_DIR}/tests/private_home.cpp)
  # The walks on a large workspace write it with the benchmark drivers' generator.
  target_include_directories(tavrin_e2e PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR})
  target_link_libraries(tavrin_e2e PRIVATE tavrin_app GTest::gtest PkgConfig::CURL
                        PkgConfig::X11 PkgConfig::HTTPLIB nlohmann_json::nlohmann_json Threads::Threads)
  target_compile_definitions(tavrin_e2e PRIVATE
    TAVRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TAVRIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(tavrin_e2e tavrin)
  add_test(NAME tavrin_e2e COMMAND tavrin_e2e)
  set_tests_properties(tavrin_e2e PROPERTIES TIMEOUT 600)
endif()
