# Helpers shared by every layer's CMakeLists.

set(TUBEFORGE_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-sign-compare)

# tf_layer(<target> DIRS <dir>... [DEPS <target>...])
# One static library per layer, made of every .cpp below the given folders (relative to the caller).
function(tf_layer target)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "// layer without sources yet\n")
    endif()
    list(APPEND sources ${stub})
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${TUBEFORGE_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# tf_test(<name> DIRS <dir>... LIBS <target>... [EXECUTOR <command>...])
# One GoogleTest executable per test folder; every test case becomes a CTest test. EXECUTOR runs the program (the
# listing of its cases too) through a command, as the GUI tests run under a virtual X server.
function(tf_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS;EXECUTOR" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${TUBEFORGE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tf_testsupport GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_EXECUTOR)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_EXECUTOR}")
  endif()
  # NO_PRETTY_VALUES: a parameterised case is named by the suite's name generator, never by the bytes of its value.
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    # One variable only: the discovered cases' properties take a list apart. The test programs' main puts the
    # user's folders in the build tree itself.
    PROPERTIES ENVIRONMENT "TUBEFORGE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tf_bench(<name> SOURCES <file>... LIBS <target>...)
function(tf_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# tf_embed_files(<target> FUNCTION <name> HEADER <include path> DIRS <dir>... PATTERNS <glob>...)
# Compiles the data files found below the folders (relative to the caller) into <target>: a source generated at build
# time defines `embedded_file_set <name>()` (declared in <include path>) listing each file by its path relative to the
# project root, in path order. Editing, adding or removing a file regenerates it.
function(tf_embed_files target)
  cmake_parse_arguments(ARG "" "FUNCTION;HEADER" "DIRS;PATTERNS" ${ARGN})
  set(files)
  foreach(dir ${ARG_DIRS})
    foreach(pattern ${ARG_PATTERNS})
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${pattern})
      list(APPEND files ${found})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  string(REPLACE ";" "|" joined "${files}")
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${ARG_FUNCTION}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DFUNCTION=${ARG_FUNCTION} -DHEADER=${ARG_HEADER}
            -DROOT=${PROJECT_SOURCE_DIR} "-DFILES=${joined}" -P ${PROJECT_SOURCE_DIR}/cmake/embedfiles.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/embedfiles.cmake
    COMMENT "Embedding the data files of ${ARG_FUNCTION}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
