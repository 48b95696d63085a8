# CI's run of the main-road driver: quick mode, and every row of the table must be printed.
execute_process(COMMAND ${DRIVER} --quick OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE result)
message("${out}${err}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the driver failed (exit ${result})")
endif()
foreach(measure "capture_task" "list_day, today" "list_day, 200 days ago" "list_day as the page sees it"
        "prepare_daily_tasks, no-op" "cold start to first contentful paint"
        "memory: PSS of the process tree" "memory: PSS after the day list")
  string(FIND "${out}" "\n| ${measure}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "row missing: ${measure}")
  endif()
endforeach()
