# libFuzzer targets of the command-argument decoding, the JSON-text reader and the entity batch.
#
# A build configured with TAVRIN_FUZZ=ON (clang, no shell) compiles the whole core with
# AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's coverage, and links the targets
# of tests/fuzz/. The ordinary test build registers a build test and one run test per target that make such a build in
# <build>/fuzz and run each target for 60 s on a copy of its corpus; a finding fails the test
# and is copied into tests/fuzz/corpus/<target>/ so that the corpus replay keeps it.
set(TAVRIN_FUZZ_TARGETS fuzz_command_args fuzz_json_text fuzz_entity_batch)

if(TAVRIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAVRIN_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  set(TAVRIN_FUZZ_SANITIZERS address,undefined)
  foreach(library IN LISTS TAVRIN_LIBRARIES)
    target_compile_options(${library} PRIVATE
      -fsanitize=fuzzer-no-link,${TAVRIN_FUZZ_SANITIZERS} -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  endforeach()
  foreach(target IN LISTS TAVRIN_FUZZ_TARGETS)
    if(EXISTS ${CMAKE_SOURCE_DIR}/tests/fuzz/${target}.cpp)
      add_executable(${target} ${CMAKE_SOURCE_DIR}/tests/fuzz/${target}.cpp)
      target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
      target_compile_options(${target} PRIVATE
        -fsanitize=fuzzer,${TAVRIN_FUZZ_SANITIZERS} -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
      target_link_options(${target} PRIVATE
        -fsanitize=fuzzer,${TAVRIN_FUZZ_SANITIZERS} -fno-sanitize-recover=all)
      # Both reach the declared records of every layer: the command table and its records.
      target_link_libraries(${target} PRIVATE tavrin_app)
    endif()
  endforeach()
elseif(TAVRIN_WITH_TESTS)
  enable_testing()
  set(TAVRIN_FUZZ_BUILD_DIR ${CMAKE_BINARY_DIR}/fuzz)
  set(TAVRIN_FUZZ_BUILT)
  foreach(target IN LISTS TAVRIN_FUZZ_TARGETS)
    if(EXISTS ${CMAKE_SOURCE_DIR}/tests/fuzz/${target}.cpp)
      list(APPEND TAVRIN_FUZZ_BUILT ${target})
    endif()
  endforeach()
  string(REPLACE ";" "," TAVRIN_FUZZ_BUILT_LIST "${TAVRIN_FUZZ_BUILT}")
  add_test(NAME fuzz_build
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBUILD_DIR=${TAVRIN_FUZZ_BUILD_DIR}
            -DTARGETS=${TAVRIN_FUZZ_BUILT_LIST} -P ${CMAKE_SOURCE_DIR}/tests/fuzz/build_fuzzers.cmake)
  set_tests_properties(fuzz_build PROPERTIES FIXTURES_SETUP tavrin_fuzzers TIMEOUT 1800)
  foreach(target IN LISTS TAVRIN_FUZZ_BUILT)
    string(REPLACE "fuzz_" "" corpus ${target})
    add_test(NAME ${target}
      COMMAND ${CMAKE_COMMAND} -DFUZZER=${TAVRIN_FUZZ_BUILD_DIR}/${target}
              -DCORPUS=${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${corpus}
              -DWORK_DIR=${CMAKE_BINARY_DIR}/fuzz-runs/${corpus} -DSECONDS=60
              -P ${CMAKE_SOURCE_DIR}/tests/fuzz/run_fuzzer.cmake)
    set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED tavrin_fuzzers TIMEOUT 600)
  endforeach()
endif()
