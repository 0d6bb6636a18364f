# kelvra_add_test(name SOURCES a.cpp ... LIBS lib ...)
# One executable per test, linked only against what it names, run on the offscreen platform.
function(kelvra_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE Qt6::Test kelvra_testsupport ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELVRA_SKIN_DIR=${KELVRA_PROGRAM_DIR};KELVRA_PROGRAM_DIR=${KELVRA_PROGRAM_DIR}"
    TIMEOUT 300)
endfunction()
