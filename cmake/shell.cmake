# The executable `tavrin`: the application layers, the GTK 3 + WebKitGTK 4.1 window shell backend
# and the process entry.
if(TAVRIN_WITH_SHELL)
  pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
  file(GLOB TAVRIN_GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/gtk/*.cpp)
  add_library(tavrin_gtk_shell STATIC ${TAVRIN_GTK_SOURCES})
  target_link_libraries(tavrin_gtk_shell PUBLIC tavrin_shell PkgConfig::WEBKITGTK)
  add_executable(tavrin ${CMAKE_SOURCE_DIR}/src/main.cpp)
  target_link_libraries(tavrin PRIVATE tavrin_app tavrin_gtk_shell)
  set_target_properties(tavrin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
