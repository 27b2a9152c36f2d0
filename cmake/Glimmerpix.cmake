# Shared build settings and the helpers every folder uses to add tests, fuzzers and benchmarks.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# -Wrestrict: GCC 12 reports std::string assignments falsely at -O2 (GCC bug 105329).
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)

# Programs record only the shared libraries they call into: the preference server, which needs
# none of the picture decoders or the display, then starts without loading them.
add_link_options(-Wl,--as-needed)

if(GP_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(GP_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(GP_SANITIZE)
  message(FATAL_ERROR "GP_SANITIZE must be empty, address or thread")
endif()

if(GP_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

set(GP_SOURCE_DIR ${CMAKE_SOURCE_DIR})
# The shared picture corpus lies beside the project folder; tests skip it, and say so, when absent.
get_filename_component(GP_CORPUS_DIR "${CMAKE_SOURCE_DIR}/../shared/corpus" ABSOLUTE)

# gp_add_test(NAME SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [ENV K=V ...])
# A GoogleTest executable in build/tests, registered with ctest as one test.
function(gp_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    GP_CORPUS_DIR="${GP_CORPUS_DIR}" GP_SOURCE_DIR="${GP_SOURCE_DIR}" GP_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set(env "GLIMMERPIX_BACKEND=headless" ${T_ENV})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()

# gp_add_fuzzer(NAME SOURCES a.cpp ... LIBS lib ...): a libFuzzer target in build/fuzz.
function(gp_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# gp_add_benchmark(NAME SOURCES a.cpp ... LIBS lib ...): a Google Benchmark executable in build/bench.
function(gp_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE GP_CORPUS_DIR="${GP_CORPUS_DIR}" GP_SOURCE_DIR="${GP_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
endfunction()
