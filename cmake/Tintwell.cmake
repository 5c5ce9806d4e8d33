# Shared helpers for module libraries, tests and benchmarks.

# tw_module(<name> <folder> [<used module>...])
# One row of the module table (cmake/modules.cmake).
macro(tw_module name dir)
  list(APPEND TW_MODULE_NAMES ${name})
  set(TW_MODULE_DIR_${name} ${dir})
  set(TW_MODULE_USES_${name} ${ARGN})
endmacro()

# tw_folder_order(<name> <folder>...), tw_back_arrows(<name> <from>><to>...)
# and tw_link_back_arrows(<name> <from>><to>...)
# The order of a big module's folders and its back-arrows not cut yet, in
# its includes and in its objects' calls: read by scripts/check_includes.py
# and scripts/check_links.py alone.
macro(tw_folder_order)
endmacro()
macro(tw_back_arrows)
endmacro()
macro(tw_link_back_arrows)
endmacro()

# tw_load_time_files(<name> <file>...) and tw_load_time_call("<name start>")
# The files of a module whose objects run code at load time, and what that
# code may call in other objects: read by scripts/check_links.py alone.
macro(tw_load_time_files)
endmacro()
macro(tw_load_time_call)
endmacro()

# tw_add_module(<name> SOURCES ... [LIGHT_FOLDERS ...] [SAMPLE_LOOPS ...]
#               [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose headers are included as "<module path>/<file>.h"
# from the project root. The modules it uses come from its row of the module
# table; DEPS and PRIVATE_DEPS name outside libraries only. LIGHT_FOLDERS
# names family folders of control flow that compile light (below) in a
# module that does not; SAMPLE_LOOPS names sources of per-sample loops that
# keep the full options in a light module or folder.
function(tw_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIGHT_FOLDERS;SAMPLE_LOOPS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT DEFINED TW_MODULE_DIR_${name})
    message(FATAL_ERROR "Module ${name} has no row in cmake/modules.cmake")
  endif()
  foreach(dep IN LISTS ARG_DEPS ARG_PRIVATE_DEPS)
    if(DEFINED TW_MODULE_DIR_${dep})
      message(FATAL_ERROR "${name}: module ${dep} belongs in its row of cmake/modules.cmake, not in DEPS")
    endif()
  endforeach()
  # The two lists are kept by hand: a stale entry would silently leave its
  # files with the other options, so it stops the configure instead.
  foreach(folder IN LISTS ARG_LIGHT_FOLDERS)
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "${name}: LIGHT_FOLDERS names ${folder}, which is no folder of "
                          "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endforeach()
  foreach(src IN LISTS ARG_SAMPLE_LOOPS)
    get_filename_component(abs ${src} ABSOLUTE)
    if(NOT EXISTS ${abs} OR IS_DIRECTORY ${abs})
      message(FATAL_ERROR "${name}: SAMPLE_LOOPS names ${src}, which is no file of "
                          "${CMAKE_CURRENT_SOURCE_DIR}")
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
  tw_module_unity(${name} ${ARG_SOURCES})
  target_precompile_headers(${name} REUSE_FROM tw_std_pch)
  if(TW_SANITIZE AND name IN_LIST TW_LIGHT_MODULES)
    target_compile_options(${name} PRIVATE ${TW_LIGHT_OPTIONS})
    if(ARG_SAMPLE_LOOPS)
      set_source_files_properties(${ARG_SAMPLE_LOOPS} TARGET_DIRECTORY ${name}
                                  PROPERTIES COMPILE_OPTIONS "${TW_LOOP_OPTIONS}")
    endif()
  elseif(TW_SANITIZE AND ARG_LIGHT_FOLDERS)
    set(loops)
    foreach(src IN LISTS ARG_SAMPLE_LOOPS)
      get_filename_component(src ${src} ABSOLUTE)
      list(APPEND loops ${src})
    endforeach()
    foreach(src IN LISTS ARG_SOURCES)
      get_filename_component(abs ${src} ABSOLUTE)
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${abs})
      string(REGEX REPLACE "/.*" "" folder ${rel})
      if(folder IN_LIST ARG_LIGHT_FOLDERS AND NOT abs IN_LIST loops)
        set_source_files_properties(${abs} TARGET_DIRECTORY ${name}
                                    PROPERTIES COMPILE_OPTIONS "${TW_LIGHT_OPTIONS}")
      endif()
    endforeach()
  endif()
endfunction()

# In the sanitized test build, modules of control flow rather than per-sample
# loops compile lighter: -Og (which still uses the -O1 precompiled header)
# and the address checks as calls rather than inline code. Every access is
# still checked; their tests run a little slower, and the build spends a
# quarter to a half less on them. Their files of per-sample loops (the
# window layer's blits and fills) keep -O1 and inline checks, the options
# the precompiled header was made with: the application's tests spend much
# of their time there.
set(TW_LIGHT_MODULES platform platform_ui platform_present xmp ormund_core resources
    ormund_drawing ormund_windows ormund_layout ormund_panes ormund_controls ormund_lists
    source tintwell_app)
set(TW_ASAN_CALLS --param=asan-instrumentation-with-call-threshold=0)
set(TW_LIGHT_OPTIONS $<$<CONFIG:RelWithDebInfo>:-Og> ${TW_ASAN_CALLS})
set(TW_LOOP_OPTIONS $<$<CONFIG:RelWithDebInfo>:-O1> --param=asan-instrumentation-with-call-threshold=7000)

# A library that only tests link (a harness over a module): the standard
# headers precompiled, and the light options in the sanitized build.
function(tw_test_support_library name)
  target_precompile_headers(${name} REUSE_FROM tw_std_pch)
  if(TW_SANITIZE)
    target_compile_options(${name} PRIVATE ${TW_LIGHT_OPTIONS})
  endif()
endfunction()

# The standard library headers, precompiled once and put before every
# library file and header check: parsing them was a quarter of a library
# file's compile. Only standard headers go here, so that a file compiled
# alone still proves it includes the project headers it needs; that it
# includes the standard headers it uses is proved by
# scripts/check_std_includes.py instead. Created before the modules, with
# the flags every module file gets.
function(tw_std_pch)
  set(src ${PROJECT_BINARY_DIR}/tw_std_pch.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// The standard headers' precompiled form.\n")
  add_library(tw_std_pch OBJECT ${src})
  target_precompile_headers(tw_std_pch PRIVATE ${TW_STD_PCH_HEADERS})
endfunction()
set(TW_STD_PCH_HEADERS
    <algorithm> <array> <atomic> <bit> <cmath> <condition_variable> <cstddef> <cstdint>
    <cstdio> <cstdlib> <cstring> <ctime> <deque> <exception> <functional> <iterator>
    <limits> <list> <map> <memory> <memory_resource> <mutex> <new> <optional> <set>
    <span> <stdexcept> <string> <string_view> <tuple> <type_traits> <unordered_map>
    <unordered_set> <utility> <vector>)

# Files with options of their own (instruction sets) cannot use the shared
# precompiled header; they parse the standard headers themselves. The light
# and sample-loop options keep it.
function(tw_std_pch_skip_own_options name)
  get_target_property(sources ${name} SOURCES)
  foreach(s IN LISTS sources)
    foreach(prop COMPILE_OPTIONS COMPILE_FLAGS COMPILE_DEFINITIONS)
      get_source_file_property(value ${s} TARGET_DIRECTORY ${name} ${prop})
      if(value AND NOT (prop STREQUAL "COMPILE_OPTIONS" AND
                        (value STREQUAL "${TW_LIGHT_OPTIONS}" OR value STREQUAL "${TW_LOOP_OPTIONS}")))
        set_source_files_properties(${s} TARGET_DIRECTORY ${name} PROPERTIES
                                    SKIP_PRECOMPILE_HEADERS ON)
        break()
      endif()
    endforeach()
  endforeach()
endfunction()

# Library sources can compile in batches (unity builds): most of a library
# file's compile time is parsing the standard and module headers, which a
# batch parses once for several files. So that the option stays usable,
# every library file compiles next to the other files of its module:
#  - no two files of a module define file-local helpers (anonymous
#    namespace or `static`) of the same name: give them distinct names, or
#    a namespace named after the file;
#  - a macro the file defines is #undef'd at its end;
#  - `using namespace` only inside the file's own namespace block.
# A file that cannot follow these says `// tw-unity: alone` on a line of its
# own and is compiled on its own; so are files with their own compile
# options (the AVX2 kernels). TW_UNITY_LIBS turns batches on and
# TW_UNITY_LIB_BATCH sets the files per batch (0: one batch per module,
# which checks every file against every other).
# Off by default, the test build included: a file compiled alone proves
# its own header compiles alone, which spares the header check most of
# its work (about what batches save), and a call in a batch can silently
# bind to another file's helper, so the tests would check a program
# linked differently from the one users run.
set(TW_UNITY_LIBS OFF CACHE BOOL "Compile the library sources in batches")
set(TW_UNITY_LIB_BATCH 16 CACHE STRING "Library files per batch")

function(tw_module_unity name)
  if(TW_UNITY_LIBS)
    tw_unity_batches(${name} ${TW_UNITY_LIB_BATCH} ${ARGN})
  endif()
endfunction()

# Compiles the target's sources in batches of `size`, leaving out the files
# that say `// tw-unity: alone`.
function(tw_unity_batches target size)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
  foreach(src IN LISTS ARGN)
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    file(STRINGS ${src} alone REGEX "^// tw-unity: alone" LIMIT_COUNT 1)
    if(alone)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Links every module that exists to the modules of its row; called once all
# modules are defined, so the order of add_subdirectory does not matter.
function(tw_link_modules)
  foreach(name IN LISTS TW_MODULE_NAMES)
    if(NOT TARGET ${name})
      continue()
    endif()
    tw_std_pch_skip_own_options(${name})
    foreach(dep IN LISTS TW_MODULE_USES_${name})
      if(TARGET ${dep})
        target_link_libraries(${name} PUBLIC ${dep})
      endif()
    endforeach()
  endforeach()
endfunction()

# Compiles every header of every module on its own, one generated file per
# header, so that a header that leans on its includer's includes fails the
# build. Headers of a module nested in another's folder count for their own.
# A header whose own .cpp includes it first is left out: compiling that .cpp
# in the library already compiles the header alone, provided the .cpp sees
# nothing a user of the module would not (tw_header_proved_by_source).
function(tw_check_headers)
  foreach(name IN LISTS TW_MODULE_NAMES)
    if(NOT TARGET ${name})
      continue()
    endif()
    set(dir ${TW_MODULE_DIR_${name}})
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
         ${PROJECT_SOURCE_DIR}/${dir}/*.h ${PROJECT_SOURCE_DIR}/${dir}/*.hpp)
    foreach(other IN LISTS TW_MODULE_NAMES)
      set(odir ${TW_MODULE_DIR_${other}})
      if(NOT other STREQUAL name AND odir MATCHES "^${dir}/")
        list(FILTER headers EXCLUDE REGEX "^${odir}/")
      endif()
    endforeach()
    tw_module_sees_only_its_interface(${name} clean)
    set(sources)
    foreach(h IN LISTS headers)
      if(clean)
        tw_header_proved_by_source(${name} ${h} proved)
        if(proved)
          continue()
        endif()
      endif()
      string(MAKE_C_IDENTIFIER ${h} id)
      set(out ${PROJECT_BINARY_DIR}/header_check/${name}/${id}.cpp)
      file(CONFIGURE OUTPUT ${out} CONTENT "#include \"${h}\"\n" @ONLY)
      list(APPEND sources ${out})
    endforeach()
    if(NOT sources)
      continue()
    endif()
    add_library(${name}_headers OBJECT ${sources})
    target_link_libraries(${name}_headers PRIVATE ${name})
    # The library's own flags, so that the standard headers come precompiled
    # (a header alone emits next to no code).
    target_precompile_headers(${name}_headers REUSE_FROM tw_std_pch)
  endforeach()
endfunction()

# Whether the module's own files compile with nothing beyond what its users
# get: no private include folders, definitions or options of its own or of
# its folder, and private libraries that bring no include folder other than
# the compiler's own or the project root. Otherwise its own .cpp is no proof
# that a user can include the header.
function(tw_module_sees_only_its_interface name out)
  set(${out} FALSE PARENT_SCOPE)
  get_target_property(type ${name} TYPE)
  if(NOT type STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  get_target_property(src_dir ${name} SOURCE_DIR)
  foreach(prop COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
    get_directory_property(top DIRECTORY ${PROJECT_SOURCE_DIR} ${prop})
    get_directory_property(here DIRECTORY ${src_dir} ${prop})
    if(NOT "${top}" STREQUAL "${here}")
      return()
    endif()
  endforeach()
  get_directory_property(top_options DIRECTORY ${PROJECT_SOURCE_DIR} COMPILE_OPTIONS)
  foreach(prop COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
    get_target_property(own ${name} ${prop})
    get_target_property(public ${name} INTERFACE_${prop})
    if(NOT own)
      set(own)
    endif()
    if(prop STREQUAL "COMPILE_OPTIONS")
      # Optimisation options change nothing a header needs.
      list(REMOVE_ITEM own ${TW_LIGHT_OPTIONS})
    endif()
    if(NOT public)
      set(public)
    endif()
    if(prop STREQUAL "COMPILE_OPTIONS")
      list(APPEND public ${top_options})
    endif()
    foreach(item IN LISTS own)
      if(NOT item IN_LIST public)
        return()
      endif()
    endforeach()
  endforeach()
  foreach(prop COMPILE_FLAGS PRECOMPILE_HEADERS PRECOMPILE_HEADERS_REUSE_FROM UNITY_BUILD)
    get_target_property(value ${name} ${prop})
    if(value AND NOT (prop STREQUAL "PRECOMPILE_HEADERS_REUSE_FROM" AND value STREQUAL "tw_std_pch"))
      return()
    endif()
  endforeach()
  get_target_property(links ${name} LINK_LIBRARIES)
  get_target_property(public_links ${name} INTERFACE_LINK_LIBRARIES)
  if(NOT links)
    set(links)
  endif()
  if(NOT public_links)
    set(public_links)
  endif()
  foreach(item IN LISTS links)
    if(NOT item IN_LIST public_links)
      tw_link_item_adds_no_includes(${item} 4 inert)
      if(NOT inert)
        return()
      endif()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# Whether a library linked privately changes nothing in how a file compiles.
function(tw_link_item_adds_no_includes item depth out)
  set(${out} FALSE PARENT_SCOPE)
  if(item MATCHES "^\\$<LINK_ONLY:[^$<>]+>$")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  if(item MATCHES "[$<>]" OR item MATCHES "^-" OR depth EQUAL 0)
    return()
  endif()
  if(NOT TARGET ${item} AND item MATCHES "^([A-Za-z0-9_]+)::")
    # An imported target of a folder below: find the package here too.
    find_package(${CMAKE_MATCH_1} QUIET)
    if(NOT TARGET ${item})
      return()
    endif()
  endif()
  if(NOT TARGET ${item})
    set(${out} TRUE PARENT_SCOPE)  # a plain library name: linking only
    return()
  endif()
  set(allowed ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES} ${PROJECT_SOURCE_DIR})
  foreach(prop INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_PRECOMPILE_HEADERS)
    get_target_property(value ${item} ${prop})
    if(value)
      return()
    endif()
  endforeach()
  foreach(prop INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES)
    get_target_property(dirs ${item} ${prop})
    if(NOT dirs)
      continue()
    endif()
    foreach(d IN LISTS dirs)
      if(NOT d IN_LIST allowed)
        return()
      endif()
    endforeach()
  endforeach()
  get_target_property(next ${item} INTERFACE_LINK_LIBRARIES)
  if(next)
    math(EXPR depth "${depth} - 1")
    foreach(n IN LISTS next)
      tw_link_item_adds_no_includes(${n} ${depth} inert)
      if(NOT inert)
        return()
      endif()
    endforeach()
  endif()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# Whether <stem>.cpp beside the header is one of the module's sources, is
# compiled alone (no batch, no precompiled header, no options of its own)
# and includes the header before anything else: only blank lines and //
# comments may come first.
function(tw_header_proved_by_source name header out)
  set(${out} FALSE PARENT_SCOPE)
  string(REGEX REPLACE "\\.(h|hpp)$" ".cpp" rel ${header})
  set(cpp ${PROJECT_SOURCE_DIR}/${rel})
  get_target_property(sources ${name} SOURCES)
  get_target_property(src_dir ${name} SOURCE_DIR)
  set(found FALSE)
  foreach(s IN LISTS sources)
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${src_dir})
    if(abs STREQUAL cpp)
      set(found TRUE)
      break()
    endif()
  endforeach()
  if(NOT found)
    return()
  endif()
  foreach(prop COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
          HEADER_FILE_ONLY LANGUAGE)
    get_source_file_property(value ${cpp} TARGET_DIRECTORY ${name} ${prop})
    if(value AND NOT (prop STREQUAL "LANGUAGE" AND value STREQUAL "CXX")
       AND NOT (prop STREQUAL "COMPILE_OPTIONS" AND
                (value STREQUAL "${TW_LIGHT_OPTIONS}" OR value STREQUAL "${TW_LOOP_OPTIONS}")))
      return()
    endif()
  endforeach()
  file(READ ${cpp} head LIMIT 8192)
  if(NOT head MATCHES "^(([ \t]*(//[^\n]*)?\n)*)(#[^\n]*)")
    return()
  endif()
  set(directive "${CMAKE_MATCH_4}")
  if(CMAKE_MATCH_1 MATCHES "\\\\\n")
    return()  # a continued comment: the line after it is commented out too
  endif()
  get_filename_component(base ${header} NAME)
  if(directive MATCHES "^#[ \t]*include[ \t]*\"([^\"]+)\"[ \t]*(//[^\\\\]*)?$")
    if(CMAKE_MATCH_1 STREQUAL header OR CMAKE_MATCH_1 STREQUAL base)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The precompiled header every test executable shares: GoogleTest and the
# standard headers, compiled once with the tests' flags.
function(tw_test_pch)
  if(TARGET tw_test_pch)
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/tw_test_pch.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// The tests' precompiled header.\n")
  add_library(tw_test_pch OBJECT ${src})
  # Without the shared folder's name, which the header does not use: so the
  # data-less programs, which name another, share it too.
  tw_test_settings(tw_test_pch NO_SHARED_DATA)
  target_precompile_headers(tw_test_pch PRIVATE <gtest/gtest.h> ${TW_STD_PCH_HEADERS})
endfunction()

# What every test target is compiled with (the shared header needs the same).
# SHARED_DATA_DIR <folder> stands for TW_SHARED_DATA_DIR in this target;
# NO_SHARED_DATA leaves it undefined.
function(tw_test_settings target)
  cmake_parse_arguments(ARG "NO_SHARED_DATA" "SHARED_DATA_DIR" "" ${ARGN})
  set(shared ${TW_SHARED_DATA_DIR})
  if(ARG_SHARED_DATA_DIR)
    set(shared ${ARG_SHARED_DATA_DIR})
  endif()
  target_link_libraries(${target} PRIVATE GTest::gtest)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE TW_VERSION_TEXT="${TW_VERSION_TEXT}")
  if(NOT ARG_NO_SHARED_DATA)
    target_compile_definitions(${target} PRIVATE TW_SHARED_DATA_DIR="${shared}")
  endif()
  # The sanitized test build compiles the test files themselves at -O0: two
  # thirds of their compile time was the optimiser working on fixtures and
  # GoogleTest's expansions, while the libraries under test keep -O1 (or
  # the light options) and every access stays instrumented (-O0 removes
  # none of the checks; the address checks as calls cut a tenth more).
  if(TW_SANITIZE)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O0> ${TW_ASAN_CALLS})
  endif()
endfunction()

# Test files compile in batches (unity builds): a batch is one translation
# unit holding several test files of a module, which spares the compiler
# the module's headers and the shared header again for every file. The
# batches change as files come and go, so every test file must compile next
# to any other test file of its module:
#  - everything the file defines goes inside a namespace named after the
#    file (`namespace auto_tone_test {` in auto_tone_test.cpp) rather than an
#    anonymous one, TESTs included, so that helpers of the same name in two
#    files do not meet;
#  - no `static` functions or constants at global scope, and `using
#    namespace` only inside that namespace or for names no file redefines;
#  - a macro the file defines is #undef'd at its end;
#  - the file includes what it uses (a batch may start with it).
# A file that cannot follow these (say it must #define something before a
# system header) says `// tw-unity: alone` on a line of its own and is
# compiled on its own. -DTW_UNITY_TESTS=OFF compiles every file alone, and
# TW_UNITY_BATCH sets the files per batch; -DTW_UNITY_BATCH=0 puts all of a
# module's files in one batch, which checks a new file against every other.
set(TW_UNITY_TESTS ON CACHE BOOL "Compile the test files in batches")
set(TW_UNITY_BATCH 32 CACHE STRING "Test files per batch")

function(tw_test_unity exe)
  if(TW_UNITY_TESTS)
    tw_unity_batches(${exe} ${TW_UNITY_BATCH} ${ARGN})
  endif()
endfunction()

# tw_add_test(<module> SOURCES ... DEPS ... [SHARDS n] [FIXTURE <name>] [COST s]
#             [START ENGINE PROCESS])
# One GoogleTest executable per module, built with the shared precompiled
# header. CTest runs it as a few shards (GoogleTest's own sharding) rather
# than one process per test case: each process pays the sanitizers'
# start-up, and a shard's output names every test that fails. SHARDS
# defaults to one per eight source files, 1 to 8. FIXTURE names a CTest
# fixture (FIXTURES_SETUP elsewhere) that every shard requires. COST is the
# executable's whole run in seconds (about, in the sanitized build); each
# shard gets its share, so a fresh build folder, which has no timings of
# earlier runs, still starts the longest shards first. START ENGINE starts
# the raw engine before the first test as a program that reads files does
# (tests/engine_start.cpp); START PROCESS makes the process's settings as
# the program's start does (tests/process_start.cpp); tests/test_start.h
# runs a test without them.
function(tw_add_test module)
  cmake_parse_arguments(ARG "" "SHARDS;FIXTURE;COST" "SOURCES;DEPS;START" ${ARGN})
  set(exe test_${module})
  foreach(start IN LISTS ARG_START)
    string(TOLOWER ${start} start)
    list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/tests/${start}_start.cpp)
  endforeach()
  add_executable(${exe} ${ARG_SOURCES})
  tw_test_unity(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest_main)
  tw_test_settings(${exe})
  tw_test_pch()
  target_precompile_headers(${exe} REUSE_FROM tw_test_pch)

  set(shards ${ARG_SHARDS})
  if(NOT shards)
    list(LENGTH ARG_SOURCES n)
    math(EXPR shards "(${n} + 7) / 8")
    if(shards GREATER 8)
      set(shards 8)
    endif()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    set(name ${exe}/${i})
    add_test(NAME ${name} COMMAND ${exe} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}"
      TIMEOUT 600)
    if(ARG_FIXTURE)
      set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${ARG_FIXTURE})
    endif()
    if(ARG_COST)
      math(EXPR share "${ARG_COST} / ${shards}")
      set_tests_properties(${name} PROPERTIES COST ${share})
    endif()
  endforeach()
endfunction()

# The shared folder the data-less test programs read, which does not exist.
set(TW_HIDDEN_DATA_DIR ${PROJECT_BINARY_DIR}/tests/no-shared-data)

# tw_add_hidden_data_test(<module> SOURCES ... DEPS ... [START ENGINE PROCESS]
#                         [DNG_UTIL])
# Some of a module's real-data test files built again with the shared folder
# hidden (TW_HIDDEN_DATA_DIR), as test_<module>_hidden_data:
# scripts/test_gates_test.py runs each such program to show that its
# real-data tests fail under CI=true, naming the folder, and skip or go on
# with what they make themselves without it. DNG_UTIL links the DNG tests'
# helper (the shared camera DNG's path); it and the START files are compiled
# once for all these programs, with the shared precompiled header.
function(tw_add_hidden_data_test module)
  cmake_parse_arguments(ARG "DNG_UTIL" "" "SOURCES;DEPS;START" ${ARGN})
  set(exe test_${module}_hidden_data)
  set(parts)
  if(ARG_DNG_UTIL)
    tw_hidden_data_part(dng_test_util ${PROJECT_SOURCE_DIR}/tests/dng/dng_test_util.cpp dng)
    list(APPEND parts tw_hidden_dng_test_util)
  endif()
  foreach(start IN LISTS ARG_START)
    string(TOLOWER ${start} start)
    set(starts_with platform)
    if(start STREQUAL "engine")
      set(starts_with fk)
    endif()
    tw_hidden_data_part(${start}_start ${PROJECT_SOURCE_DIR}/tests/${start}_start.cpp
                        ${starts_with})
    list(APPEND parts tw_hidden_${start}_start)
  endforeach()
  add_executable(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${parts} ${ARG_DEPS} GTest::gtest_main)
  tw_test_settings(${exe} SHARED_DATA_DIR ${TW_HIDDEN_DATA_DIR})
  tw_test_pch()
  target_precompile_headers(${exe} REUSE_FROM tw_test_pch)
  set_property(GLOBAL APPEND PROPERTY TW_HIDDEN_DATA_TESTS ${exe})
endfunction()

# One object of the data-less programs (tw_hidden_<name>), made once.
function(tw_hidden_data_part name source)
  if(TARGET tw_hidden_${name})
    return()
  endif()
  add_library(tw_hidden_${name} OBJECT ${source})
  target_link_libraries(tw_hidden_${name} PRIVATE ${ARGN})
  tw_test_settings(tw_hidden_${name} SHARED_DATA_DIR ${TW_HIDDEN_DATA_DIR})
  tw_test_pch()
  target_precompile_headers(tw_hidden_${name} REUSE_FROM tw_test_pch)
endfunction()

# tw_add_bench(<name> SOURCES ... DEPS ... [START ENGINE])
# START ENGINE gives the program a main that starts the raw engine before
# the benchmarks, as a program that reads files does (bench/engine_main.cpp).
function(tw_add_bench name)
  cmake_parse_arguments(ARG "" "START" "SOURCES;DEPS" ${ARGN})
  if(ARG_START STREQUAL "ENGINE")
    add_executable(bench_${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/bench/engine_main.cpp)
    target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  else()
    add_executable(bench_${name} ${ARG_SOURCES})
    target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark
                                                benchmark::benchmark_main)
  endif()
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TwResources.cmake)
