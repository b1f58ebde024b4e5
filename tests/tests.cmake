# Unit tests (GoogleTest): every file under tests/unit.
find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB_RECURSE KIVO_UNIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/*.cpp)
if(KIVO_UNIT_SOURCES)
  add_executable(kivo_unit ${KIVO_UNIT_SOURCES})
  target_compile_options(kivo_unit PRIVATE -Wall -Wextra -Werror)
  # Unit tests reach into every layer.
  target_include_directories(kivo_unit PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${KIVO_GRAMMAR_DIR})
  kivo_link_layers(kivo_unit)
  target_link_libraries(kivo_unit PRIVATE GTest::gtest GTest::gtest_main)
  gtest_discover_tests(kivo_unit DISCOVERY_TIMEOUT 60)
endif()

# Golden script tests: tests/scripts/<area>/NAME.kv with NAME.out and optionally
# NAME.err, NAME.status, NAME.args, NAME.in; one CTest entry per script.
file(GLOB_RECURSE KIVO_GOLDEN CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/*.kv)
list(FILTER KIVO_GOLDEN EXCLUDE REGEX "\\.files/")
foreach(script ${KIVO_GOLDEN})
  file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts ${script})
  string(REGEX REPLACE "\\.kv$" "" name ${rel})
  add_test(NAME script/${name}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_script.sh $<TARGET_FILE:kivo> ${script})
endforeach()

# Shell tests: tests/shell/NAME.sh, run with the kivo binary as first argument
# (signals, log files and other behaviour a golden script cannot show).
file(GLOB KIVO_SHELL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/shell/*.sh)
foreach(test ${KIVO_SHELL_TESTS})
  get_filename_component(name ${test} NAME_WE)
  add_test(NAME shell/${name} COMMAND bash ${test} $<TARGET_FILE:kivo>)
endforeach()

# Terminal tests: driven through a pseudo-terminal by a small Python script.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  file(GLOB KIVO_TERMINAL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/terminal/*.py)
  foreach(test ${KIVO_TERMINAL_TESTS})
    get_filename_component(name ${test} NAME_WE)
    add_test(NAME terminal/${name} COMMAND ${Python3_EXECUTABLE} ${test} $<TARGET_FILE:kivo>)
  endforeach()
endif()

# The folder libraries see no folder above them: a planted upward include must fail
# to compile with each library's own flags (from compile_commands.json).
if(Python3_Interpreter_FOUND)
  add_test(NAME layers/upward_include
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/layers/check_layers.py
                   ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR} ${KIVO_LAYERS})
endif()
