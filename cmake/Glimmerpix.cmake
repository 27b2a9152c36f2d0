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
# The shared picture corpus lies beside the project folder; tests that need it skip, and ctest
# reports them as skipped, when it is absent. Another place may be named at configure time.
get_filename_component(gp_default_corpus "${CMAKE_SOURCE_DIR}/../shared/corpus" ABSOLUTE)
set(GP_CORPUS_DIR "${gp_default_corpus}" CACHE PATH "The shared picture corpus")

# gp_add_test(NAME SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [ENV K=V ...])
# A GoogleTest executable in build/tests. ctest lists each of its cases as a test of its own,
# NAME.Suite.Case, so that a failure names its case and the cases spread over the cores; the
# list is read from the program when ctest runs (and again after each rebuild), and every case
# gets the labels, the environment and the time limit given here, and runs in a process of its
# own: a case that needs what another left behind fails. A case that calls GTEST_SKIP is
# reported as skipped. Every test links the scratch folders of the testing kit and the
# sanitizers' rules for the libraries below the kits.
include(GoogleTest)
function(gp_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} platform_testing_files platform_testing_sanitizer
    GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    GP_CORPUS_DIR="${GP_CORPUS_DIR}" GP_SOURCE_DIR="${GP_SOURCE_DIR}" GP_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # A parameterised case is named by its parameter's name alone (Suite.Case/JPEG).
  gtest_discover_tests(${name} TEST_PREFIX "${name}." TEST_LIST ${name}_cases
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  # The properties are set by a file of our own that ctest reads after the list: the discovery's
  # own PROPERTIES would take a list-valued one (two variables, two labels) apart.
  set(env "GLIMMERPIX_BACKEND=headless" ${T_ENV})
  set(properties "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE ${properties} "if(${name}_cases)\n  set_tests_properties(\${${name}_cases} PROPERTIES\n"
    "    ENVIRONMENT [==[${env}]==] LABELS [==[${T_LABELS}]==] TIMEOUT 300)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
endfunction()

# gp_add_fuzzer(NAME SOURCES a.cpp ... LIBS lib ...): a libFuzzer target in build/fuzz.
function(gp_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} platform_testing_sanitizer)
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
