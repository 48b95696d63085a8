# Runs one fuzz target for SECONDS on a copy of its corpus:
#   cmake -DFUZZER=... -DCORPUS=... -DWORK_DIR=... -DSECONDS=60 -P run_fuzzer.cmake
# A crash, sanitizer report, leak, time-out or memory blow-up fails the run; its input is kept
# in the source corpus as "finding-<kind>-<hash>" so that the corpus replay keeps checking it.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/corpus ${WORK_DIR}/artifacts)
file(GLOB seeds ${CORPUS}/*)
if(seeds)
  file(COPY ${seeds} DESTINATION ${WORK_DIR}/corpus)
endif()
execute_process(
  COMMAND ${FUZZER} ${WORK_DIR}/corpus -max_total_time=${SECONDS} -timeout=10
          -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=${WORK_DIR}/artifacts/
  RESULT_VARIABLE result)
file(GLOB findings ${WORK_DIR}/artifacts/*)
foreach(finding IN LISTS findings)
  get_filename_component(name ${finding} NAME)
  file(COPY_FILE ${finding} ${CORPUS}/finding-${name})
  message(STATUS "kept ${CORPUS}/finding-${name}")
endforeach()
if(NOT result EQUAL 0 OR findings)
  message(FATAL_ERROR "${FUZZER} found a failing input (exit ${result})")
endif()
