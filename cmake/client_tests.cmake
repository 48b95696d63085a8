# The web client's Vitest suite runs under ctest, so `make test` covers it.
if(TAVRIN_WITH_TESTS)
  find_program(TAVRIN_NPM npm REQUIRED)
  enable_testing()
  add_test(NAME client_vitest
    COMMAND ${TAVRIN_NPM} run test --silent
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/client)
  set_tests_properties(client_vitest PROPERTIES TIMEOUT 600)
endif()
