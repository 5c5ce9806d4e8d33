# Shared helpers for module libraries, tests and benchmarks.

# tw_module(<name> <folder> [<used module>...])
# One row of the module table (cmake/modules.cmake).
macro(tw_module name dir)
  list(APPEND TW_MODULE_NAMES ${name})
  set(TW_MODULE_DIR_${name} ${dir})
  set(TW_MODULE_USES_${name} ${ARGN})
endmacro()

# tw_add_module(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose headers are included as "<module path>/<file>.h"
# from the project root. The modules it uses come from its row of the module
# table; DEPS and PRIVATE_DEPS name outside libraries only.
function(tw_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT DEFINED TW_MODULE_DIR_${name})
    message(FATAL_ERROR "Module ${name} has no row in cmake/modules.cmake")
  endif()
  foreach(dep IN LISTS ARG_DEPS ARG_PRIVATE_DEPS)
    if(DEFINED TW_MODULE_DIR_${dep})
      message(FATAL_ERROR "${name}: module ${dep} belongs in its row of cmake/modules.cmake, not in DEPS")
    endif()
  endforeach()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# Links every module that exists to the modules of its row; called once all
# modules are defined, so the order of add_subdirectory does not matter.
function(tw_link_modules)
  foreach(name IN LISTS TW_MODULE_NAMES)
    if(NOT TARGET ${name})
      continue()
    endif()
    foreach(dep IN LISTS TW_MODULE_USES_${name})
      if(TARGET ${dep})
        target_link_libraries(${name} PUBLIC ${dep})
      endif()
    endforeach()
  endforeach()
endfunction()

# tw_add_test(<module> SOURCES ... DEPS ... [FIXTURE <name>])
# One GoogleTest executable per module, each test case registered with CTest
# and given a timeout so nothing can hang a run. FIXTURE names a CTest
# fixture (FIXTURES_SETUP elsewhere) that every case requires.
function(tw_add_test module)
  cmake_parse_arguments(ARG "" "FIXTURE" "SOURCES;DEPS" ${ARGN})
  set(exe test_${module})
  add_executable(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${exe} PRIVATE
    TW_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data")
  set(properties TIMEOUT 300)
  if(ARG_FIXTURE)
    list(APPEND properties FIXTURES_REQUIRED ${ARG_FIXTURE})
  endif()
  gtest_discover_tests(${exe}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${properties})
endfunction()

# tw_add_bench(<name> SOURCES ... DEPS ...)
function(tw_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TwResources.cmake)
