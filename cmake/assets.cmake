# The embedded web assets: client/dist, Brotli-compressed into a generated C++ table that is
# part of tavrin_shell. A worktree without a client build gets one here, so that a plain
# `cmake -S . -B build` works; `make build` builds the client before cmake anyway.
set(TAVRIN_CLIENT_DIR ${CMAKE_SOURCE_DIR}/client)
set(TAVRIN_CLIENT_DIST ${TAVRIN_CLIENT_DIR}/dist)
if(NOT EXISTS ${TAVRIN_CLIENT_DIST}/index.html)
  find_program(TAVRIN_NPM npm)
  if(TAVRIN_NPM)
    if(NOT EXISTS ${TAVRIN_CLIENT_DIR}/node_modules/.package-lock.json)
      message(STATUS "Installing the client's npm packages")
      execute_process(COMMAND ${TAVRIN_NPM} ci --no-audit --no-fund
                      WORKING_DIRECTORY ${TAVRIN_CLIENT_DIR})
    endif()
    message(STATUS "Building the client")
    execute_process(COMMAND ${TAVRIN_NPM} run build WORKING_DIRECTORY ${TAVRIN_CLIENT_DIR})
  endif()
  if(NOT EXISTS ${TAVRIN_CLIENT_DIST}/index.html)
    message(FATAL_ERROR "client/dist/index.html is missing: run `make client` first")
  endif()
endif()

file(GLOB_RECURSE TAVRIN_CLIENT_FILES CONFIGURE_DEPENDS ${TAVRIN_CLIENT_DIST}/*)
add_executable(tavrin_embed_assets ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
target_link_libraries(tavrin_embed_assets PRIVATE PkgConfig::BROTLI)

set(TAVRIN_ASSET_TABLE ${CMAKE_BINARY_DIR}/generated/asset_table.cpp)
add_custom_command(
  OUTPUT ${TAVRIN_ASSET_TABLE}
  COMMAND tavrin_embed_assets ${TAVRIN_CLIENT_DIST} ${TAVRIN_ASSET_TABLE}
  DEPENDS tavrin_embed_assets ${TAVRIN_CLIENT_FILES}
  COMMENT "Embedding client/dist"
  VERBATIM)
target_sources(tavrin_shell PRIVATE ${TAVRIN_ASSET_TABLE})
