# The executable `tavrin`: the application layers, the GTK 3 + WebKitGTK 4.1 window shell backend
# and the process entry; and the program's module that its web process loads from the folder
# `web-process` beside the executable.
if(TAVRIN_WITH_SHELL)
  pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
  pkg_check_modules(WEBKITGTK_WEB_PROCESS REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
  file(GLOB TAVRIN_GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/gtk/*.cpp)
  add_library(tavrin_gtk_shell STATIC ${TAVRIN_GTK_SOURCES})
  target_link_libraries(tavrin_gtk_shell PUBLIC tavrin_shell PkgConfig::WEBKITGTK)
  add_library(tavrin_web_process MODULE
    ${CMAKE_SOURCE_DIR}/src/shell/gtk/web_process/page_garbage.cpp
    ${CMAKE_SOURCE_DIR}/src/shell/gtk/script_garbage.cpp)
  target_include_directories(tavrin_web_process PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tavrin_web_process PRIVATE PkgConfig::WEBKITGTK_WEB_PROCESS)
  set_target_properties(tavrin_web_process PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web-process
    CXX_VISIBILITY_PRESET hidden)
  add_executable(tavrin ${CMAKE_SOURCE_DIR}/src/main.cpp)
  target_link_libraries(tavrin PRIVATE tavrin_app tavrin_gtk_shell)
  add_dependencies(tavrin tavrin_web_process)
  set_target_properties(tavrin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
