# Resources compiled into the program.
#
# tw_add_resources(<library> DIR <dir> FUNCTION <name>)
# Every file <dir>/<TYPE>/<NAME> becomes one resource of that type and name
# (a type or name made only of decimal digits is a numeric identifier). The
# static library <library> defines
#     const platform::CResourceTable& <name>();
# returning the table, which the program hands to the resource layer.
set(TW_EMBED_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/tw_embed_resources.cmake)

function(tw_add_resources lib)
  cmake_parse_arguments(ARG "" "DIR;FUNCTION" "" ${ARGN})
  file(GLOB inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false ${ARG_DIR}/*/*)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${lib}_table.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DDIR=${ARG_DIR} -DOUT=${out} -DFUNCTION=${ARG_FUNCTION}
            -P ${TW_EMBED_RESOURCES_SCRIPT}
    DEPENDS ${inputs} ${TW_EMBED_RESOURCES_SCRIPT}
    COMMENT "Embedding resources of ${ARG_DIR}"
    VERBATIM)
  add_library(${lib} STATIC ${out})
  target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
