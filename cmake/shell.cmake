# The executable `tavrin`: the core plus the GTK 3 + WebKitGTK 4.1 window shell.
if(TAVRIN_WITH_SHELL)
  pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
  file(GLOB TAVRIN_GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/gtk/*.cpp)
  add_executable(tavrin ${CMAKE_SOURCE_DIR}/src/main.cpp ${TAVRIN_GTK_SOURCES})
  target_link_libraries(tavrin PRIVATE tavrin_core PkgConfig::WEBKITGTK)
  set_target_properties(tavrin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
