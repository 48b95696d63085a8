# The page's command types are generated from the command table: `command_types` rewrites the
# committed file, and a test fails while the committed file differs from a fresh generation.
add_executable(generate_command_types ${CMAKE_SOURCE_DIR}/tools/generate_command_types.cpp)
target_link_libraries(generate_command_types PRIVATE tavrin_app)
set(TAVRIN_COMMAND_TYPES ${CMAKE_SOURCE_DIR}/client/src/core/generated/commandTypes.ts)
add_custom_target(command_types
  COMMAND generate_command_types ${TAVRIN_COMMAND_TYPES}
  DEPENDS generate_command_types
  COMMENT "Writing client/src/core/generated/commandTypes.ts")
if(TAVRIN_WITH_TESTS)
  add_test(NAME command_types_fresh
    COMMAND generate_command_types --check ${TAVRIN_COMMAND_TYPES})
endif()
