# Build helpers shared by every folder of the tree.

# Adds every direct child of DIR that has a CMakeLists.txt, in name order.
# The build looks again at every run, so a new folder is picked up without
# configuring by hand.
function(vantor_add_subdirectories dir)
  file(GLOB lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list IN LISTS lists)
    get_filename_component(child ${list} DIRECTORY)
    add_subdirectory(${dir}/${child})
  endforeach()
endfunction()

# Shared libraries must resolve every symbol at link time, except in clang
# sanitizer and fuzzer builds, where the runtime comes only with the program.
function(vantor_no_undefined target)
  if(VANTOR_FUZZ OR (VANTOR_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

macro(vantor_apply_sanitizers)
  # The fuzz flavour runs everything under the address and undefined-
  # behaviour sanitizers unless it is told otherwise: a fuzzer finds little
  # that it cannot see.
  if(VANTOR_FUZZ AND NOT VANTOR_SANITIZE)
    set(VANTOR_SANITIZE "address;undefined")
  endif()
  if(VANTOR_SANITIZE)
    string(REPLACE ";" "," _vantor_san "${VANTOR_SANITIZE}")
    add_compile_options(-fsanitize=${_vantor_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=${_vantor_san})
  endif()
  if(VANTOR_FUZZ)
    # The code under test carries the fuzzer's coverage hooks; only the
    # fuzz targets link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_link_options(-fsanitize=fuzzer-no-link)
  endif()
endmacro()

# A program a person runs: in address-sanitizer and fuzz builds it carries
# the leak suppressions the tests use (cmake/leak_suppressions.cpp).
function(vantor_leak_suppressions target)
  if(VANTOR_FUZZ OR "address" IN_LIST VANTOR_SANITIZE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/leak_suppressions.cpp)
  endif()
endfunction()

# A plug-in module: a shared library named exactly OUTPUT (no "lib" added),
# linked against libTivCore, placed in the application folder.
#   vantor_plugin(<target> OUTPUT <file name without .so> SOURCES ... [LIBS ...])
function(vantor_plugin target)
  cmake_parse_arguments(P "" "OUTPUT" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${P_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${P_OUTPUT})
  target_link_libraries(${target} PRIVATE TivCore ${P_LIBS})
  vantor_no_undefined(${target})
  set_property(GLOBAL PROPERTY VANTOR_PLUGIN_${P_OUTPUT} ${target})
endfunction()

# The targets of the plug-ins that the module list LIST names, in its order:
# what a run of the built program loads. A name that no plug-in builds stops
# the configuration.
function(vantor_listed_plugins out list)
  file(STRINGS ${list} lines)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  set(targets)
  foreach(name IN LISTS lines)
    string(STRIP "${name}" name)
    if(name STREQUAL "")
      continue()
    endif()
    get_property(target GLOBAL PROPERTY VANTOR_PLUGIN_${name})
    if(NOT target)
      message(FATAL_ERROR "${list} names ${name}, which no plug-in folder builds")
    endif()
    list(APPEND targets ${target})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# A GoogleTest program registered with CTest.
#   vantor_test(<target> SOURCES ... [LIBS ...] [LABELS ...])
function(vantor_test target)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin
                        INSTALL_RPATH "$ORIGIN/../../app")
  target_link_libraries(${target} PRIVATE vantor_test_support ${T_LIBS})
  add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set_tests_properties(${target} PROPERTIES TIMEOUT 600 LABELS "${T_LABELS}")
endfunction()

# A Google Benchmark program, built with -DVANTOR_BENCH=ON into build/<flavour>/bench/.
#   vantor_bench(<target> SOURCES ... [LIBS ...])
function(vantor_bench target)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${B_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
                        INSTALL_RPATH "$ORIGIN/../app")
  target_link_libraries(${target} PRIVATE benchmark::benchmark ${B_LIBS})
endfunction()

# A libFuzzer target, built with -DVANTOR_FUZZ=ON (clang) into build/<flavour>/fuzz/.
#   vantor_fuzzer(<target> SOURCES ... [LIBS ...])
function(vantor_fuzzer target)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${F_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
                        INSTALL_RPATH "$ORIGIN/../app")
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE ${F_LIBS})
  vantor_leak_suppressions(${target})
endfunction()
