# Runs one bench at a tiny size for the test suite: a bench that cannot measure any more (exit
# code 2, a crash) fails; a missed goal (exit code 1) says nothing at this size and passes.
# cmake -DBENCH=path "-DARGS=arg arg" -P smoke.cmake
separate_arguments(arguments UNIX_COMMAND "${ARGS}")
execute_process(COMMAND "${BENCH}" ${arguments} RESULT_VARIABLE result)
if(NOT result MATCHES "^[01]$")
    message(FATAL_ERROR "${BENCH} could not measure: ${result}")
endif()
