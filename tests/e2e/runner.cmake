# add_e2e_runner(NAME [SEEDS_ONLY]): the end-to-end runner, which runs every
# case of tests/e2e against the program, or with --write-seeds DIR writes
# each case's console input into DIR as a seed for the fuzzer. A runner that
# only writes seeds need not wait for the program to be built.
function(add_e2e_runner name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SEEDS_ONLY" "" "")
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_executable(${name} ${here}/e2e_runner.cpp ${here}/large_cases.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_BINARY_DIR}/generated/driver)
  target_link_libraries(${name} PRIVATE GTest::gtest)
  target_compile_definitions(${name} PRIVATE
    TAVRIMEN_BINARY="$<TARGET_FILE:tavrimen>"
    TAVRIMEN_CASES_DIR="${here}")
  if(TAVRIMEN_SANITIZE)
    target_compile_definitions(${name} PRIVATE TAVRIMEN_SANITIZED=1)
  endif()
  if(NOT arg_SEEDS_ONLY)
    add_dependencies(${name} tavrimen)
  endif()
endfunction()
