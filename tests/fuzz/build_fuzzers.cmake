# Configures and builds the clang fuzz build: cmake -DSOURCE_DIR=... -DBUILD_DIR=...
# -DTARGETS=a,b -P build_fuzzers.cmake
find_program(CLANG_C clang)
find_program(CLANG_CXX clang++)
if(NOT CLANG_C OR NOT CLANG_CXX)
  message(FATAL_ERROR "clang and clang++ are needed for the fuzz targets")
endif()
string(REPLACE "," ";" targets "${TARGETS}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G Ninja
          -DCMAKE_C_COMPILER=${CLANG_C} -DCMAKE_CXX_COMPILER=${CLANG_CXX}
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_FUZZ=ON -DTAVRIN_WITH_SHELL=OFF
          -DTAVRIN_WITH_TESTS=OFF -DTAVRIN_WITH_BENCH=OFF
  RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring the fuzz build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${targets} -j 8
                RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building the fuzz targets failed")
endif()
