# Build helpers shared by every folder.

find_program(ORVEX_CCACHE ccache)
if(ORVEX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${ORVEX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ORVEX_CCACHE})
endif()

find_program(ORVEX_LLD ld.lld)
if(ORVEX_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_compile_options(-Wall -Wextra)
# The parameter layer's image table is checked and indexed at compile time; clang's default evaluation budget is
# too small for it (GCC's is not).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fconstexpr-steps=200000000>)
endif()
if(ORVEX_WERROR)
  add_compile_options(-Werror)
endif()
if(ORVEX_SANITIZE)
  # GCC's undefined-behaviour group leaves out float-to-integer overflow, which clang's includes: named here so
  # that the test build catches what the fuzzing build does.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                      -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  # Every program of this build carries the run-time's start-up options (the file says why).
  add_library(orvex_sanitizer_defaults INTERFACE)
  target_sources(orvex_sanitizer_defaults
                 INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp>)
  link_libraries(orvex_sanitizer_defaults)
endif()
if(ORVEX_TSAN)
  # Function-clone resolvers run while the program loads, before the race detector's run-time is set up, and
  # crash it: this build keeps one form of each cloned function.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_compile_definitions(ORVEX_NO_CLONES)
  add_link_options(-fsanitize=thread)
endif()
# The fuzzing build gives every library coverage instrumentation, so the fuzzer sees the paths taken inside the
# readers and not only in the target's own file.
if(ORVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVEX_FUZZ needs clang (libFuzzer); configure with the fuzz preset")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(fuzz_targets)
endif()

function(orvex_add_folder rel)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${rel}/CMakeLists.txt)
    add_subdirectory(${PROJECT_SOURCE_DIR}/${rel} ${PROJECT_BINARY_DIR}/${rel})
  endif()
endfunction()

# orvex_library(<folder> [DEPS targets...])
# Static library orvex_<folder> from every .cpp/.c below the calling folder; includes resolve from src/.
function(orvex_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(orvex_${name} STATIC ${_srcs})
  target_include_directories(orvex_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(orvex_${name} PUBLIC orvex_platform ${ARG_DEPS})
endfunction()

# orvex_test(<folder> [TIMEOUT seconds] [DEPS targets...])
# GoogleTest program orvex_<folder>_tests from every .cpp below the calling folder, registered with ctest; each test
# is stopped after TIMEOUT seconds (300 unless given).
function(orvex_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(orvex_${name}_tests ${_srcs})
  target_include_directories(orvex_${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}
                                                         ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(orvex_${name}_tests PRIVATE ${ARG_DEPS} orvex_platform GTest::gtest GTest::gmock
                                                    GTest::gtest_main)
  target_compile_definitions(orvex_${name}_tests PRIVATE ORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                         ORVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(orvex_${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS ${name})
endfunction()

# orvex_bench(<name> [DEPS targets...])
# Google Benchmark program <name>_bench from every .cpp below the calling folder.
function(orvex_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name}_bench ${_srcs})
  set_target_properties(${name}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  target_include_directories(${name}_bench PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_bench PRIVATE ${ARG_DEPS} orvex_platform benchmark::benchmark)
  target_compile_definitions(${name}_bench PRIVATE ORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# orvex_fuzz(<name> [DEPS targets...] [SEEDS files-or-folders...] [OPTIONS libFuzzer-flags...])
# A libFuzzer target fuzz/<name>/ (every .cpp there, defining LLVMFuzzerTestOneInput). The normal build links it
# against the replay driver and registers one ctest that feeds it every file of fuzz/<name>/corpus,
# fuzz/<name>/regressions and the SEEDS (inputs kept elsewhere in the tree, such as sample data, read where they
# are so that they never go stale); the fuzzing build (ORVEX_FUZZ, clang) links it against libFuzzer instead and
# writes fuzz/<name>.run beside the binary for `make fuzz`: the seed folders, the dictionary fuzz/<name>/<name>.dict
# when there is one, and the OPTIONS.
function(orvex_fuzz name)
  cmake_parse_arguments(ARG "" "" "DEPS;SEEDS;OPTIONS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_inputs ${CMAKE_CURRENT_SOURCE_DIR}/corpus ${CMAKE_CURRENT_SOURCE_DIR}/regressions ${ARG_SEEDS})
  if(ORVEX_FUZZ)
    add_executable(${name}_fuzz ${_srcs})
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_targets ${name}_fuzz)
    set(_dict "")
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.dict)
      set(_dict ${CMAKE_CURRENT_SOURCE_DIR}/${name}.dict)
    endif()
    list(JOIN _inputs " " _seeds)
    list(JOIN ARG_OPTIONS " " _options)
    file(WRITE ${PROJECT_BINARY_DIR}/fuzz/${name}.run
         "SEEDS='${_seeds}'\nDICT='${_dict}'\nOPTIONS='${_options}'\n")
  else()
    add_executable(${name}_fuzz ${_srcs} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME fuzz_replay.${name} COMMAND ${name}_fuzz ${_inputs})
    set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 600)
  endif()
  set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  target_include_directories(${name}_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}
                                                  ${PROJECT_SOURCE_DIR}/fuzz)
  target_link_libraries(${name}_fuzz PRIVATE ${ARG_DEPS} orvex_platform)
  target_compile_definitions(${name}_fuzz PRIVATE ORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()
