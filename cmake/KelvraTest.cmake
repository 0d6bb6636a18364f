# kelvra_add_test(name SOURCES a.cpp ... LIBS lib ...)
# One executable per test, linked only against what it names, run on the offscreen platform.
function(kelvra_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE Qt6::Test kelvra_testsupport ${T_LIBS})
  # The modules it may load find the code they share with it in it, as in Kelvra.
  set_target_properties(${name} PROPERTIES KELVRA_SEAMS ON ENABLE_EXPORTS ON)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELVRA_SKIN_DIR=${KELVRA_PROGRAM_DIR};KELVRA_PROGRAM_DIR=${KELVRA_PROGRAM_DIR};XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/tests/user-config"
    TIMEOUT 300)
endfunction()

# kelvra_test_on_server(name): runs test name a second time as name_server, with the clinic's tables on a
# PostgreSQL server of the test's own instead of the files (KELVRA_TEST_STORE=server). Only where the
# server's programs are installed, as the test setup installs them.
file(GLOB KELVRA_INITDB /usr/lib/postgresql/*/bin/initdb)
function(kelvra_test_on_server name)
  if(NOT KELVRA_INITDB)
    return()
  endif()
  add_test(NAME ${name}_server COMMAND ${name})
  set_tests_properties(${name}_server PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELVRA_SKIN_DIR=${KELVRA_PROGRAM_DIR};KELVRA_PROGRAM_DIR=${KELVRA_PROGRAM_DIR};KELVRA_TEST_STORE=server;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/tests/user-config"
    TIMEOUT 600)
endfunction()
