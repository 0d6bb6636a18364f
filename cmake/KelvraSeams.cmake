# The test seams (core/TestSeams.h) and which program has them. A target's KELVRA_SEAMS property picks the
# seams it links (kelvra_core links kelvra_seams_on or kelvra_seams_off by it); unset is off. The programs
# users run have them only in a build with KELVRA_TEST_SEAMS=ON (scripts/test.sh); every test, the
# screenshot tool and the benchmarks that start a program have them always.

# kelvra_program_copy(program copy seams folder): the program's thin main linked once more, with the seams
# or without, into folder under the program's own file name, so that the tests can start both builds of it
# from one tree.
function(kelvra_program_copy program copy seams folder)
  get_target_property(dir ${program} SOURCE_DIR)
  get_target_property(sources ${program} SOURCES)
  get_target_property(libs ${program} LINK_LIBRARIES)
  get_target_property(deps ${program} MANUALLY_ADDED_DEPENDENCIES)
  list(TRANSFORM sources PREPEND ${dir}/)
  add_executable(${copy} ${sources})
  target_link_libraries(${copy} PRIVATE ${libs})
  if(deps)
    add_dependencies(${copy} ${deps})
  endif()
  set_target_properties(${copy} PROPERTIES KELVRA_SEAMS ${seams} OUTPUT_NAME ${program}
    RUNTIME_OUTPUT_DIRECTORY ${folder})
endfunction()

# Sets KELVRA_WITH_SEAMS_<program> and KELVRA_WITHOUT_SEAMS_<program> to a target of the program built
# each way: the program itself where the build gives it that way, else a copy. Called once every program
# is defined.
function(kelvra_program_builds)
  foreach(program ${ARGN})
    if(KELVRA_TEST_SEAMS)
      set(with ${program})
      set(without ${program}_without_seams)
      kelvra_program_copy(${program} ${without} OFF ${CMAKE_BINARY_DIR}/without-seams)
    else()
      set(with ${program}_with_seams)
      set(without ${program})
      kelvra_program_copy(${program} ${with} ON ${CMAKE_BINARY_DIR}/with-seams)
    endif()
    set(KELVRA_WITH_SEAMS_${program} ${with} PARENT_SCOPE)
    set(KELVRA_WITHOUT_SEAMS_${program} ${without} PARENT_SCOPE)
  endforeach()
endfunction()
