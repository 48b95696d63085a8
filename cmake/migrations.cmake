# Embeds the schema migrations (src/store/migrations/NNNN_<description>.sql) into tavrin_store_core as a
# generated C++ table of their exact bytes. The table is regenerated whenever a file changes; adding
# or removing a file re-runs the configure step through the CONFIGURE_DEPENDS glob.
set(TAVRIN_MIGRATIONS_DIR ${CMAKE_SOURCE_DIR}/src/store/migrations)
set(TAVRIN_MIGRATIONS_CPP ${CMAKE_BINARY_DIR}/generated/store/embedded_migrations.cpp)
add_custom_command(
  OUTPUT ${TAVRIN_MIGRATIONS_CPP}
  COMMAND ${CMAKE_COMMAND} -DMIGRATIONS_DIR=${TAVRIN_MIGRATIONS_DIR} -DOUTPUT=${TAVRIN_MIGRATIONS_CPP}
          -P ${CMAKE_SOURCE_DIR}/cmake/scripts/embed_migrations.cmake
  DEPENDS ${TAVRIN_MIGRATIONS} ${CMAKE_SOURCE_DIR}/cmake/scripts/embed_migrations.cmake
  COMMENT "Embedding schema migrations"
  VERBATIM)
target_sources(tavrin_store_core PRIVATE ${TAVRIN_MIGRATIONS_CPP})
