# The libFuzzer target over eval_string (KIVO_FUZZ trees only; run it with ./tools.sh fuzz).
if(KIVO_FUZZ)
  add_executable(kivo_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/fuzz_eval.cpp)
  target_compile_options(kivo_fuzz PRIVATE ${KIVO_WARNINGS})
  target_include_directories(kivo_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${KIVO_GRAMMAR_DIR})
  kivo_link_layers(kivo_fuzz)
  # exit_interpreter_path, process creation and close are routed to the harness while an input runs.
  set(kivo_fuzz_wrapped _Z21exit_interpreter_pathib posix_spawn posix_spawnp fork system popen execve execv execvp
                      close)
  list(TRANSFORM kivo_fuzz_wrapped PREPEND "LINKER:--wrap=")
  target_link_options(kivo_fuzz PRIVATE -fsanitize=fuzzer ${kivo_fuzz_wrapped})
endif()
