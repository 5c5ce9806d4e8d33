# Script mode: writes the C++ table of the resources under DIR into OUT,
# defining FUNCTION. Run by tw_add_resources at build time.
cmake_minimum_required(VERSION 3.25)

file(GLOB types LIST_DIRECTORIES true RELATIVE ${DIR} ${DIR}/*)
list(SORT types)
set(data "")
set(entries "")
set(count 0)

function(tw_resource_key text out_name out_id)
  if(NOT text MATCHES "^[A-Za-z0-9_.#-]+$")
    message(FATAL_ERROR "Resource type or name '${text}' has characters other than A-Z, a-z, 0-9, _ . # -")
  endif()
  if(text MATCHES "^[0-9]+$")
    if(text GREATER 65535)
      message(FATAL_ERROR "Resource identifier ${text} is above 65535")
    endif()
    set(${out_name} "nullptr" PARENT_SCOPE)
    set(${out_id} ${text} PARENT_SCOPE)
  else()
    set(${out_name} "\"${text}\"" PARENT_SCOPE)
    set(${out_id} 0 PARENT_SCOPE)
  endif()
endfunction()

foreach(type IN LISTS types)
  if(NOT IS_DIRECTORY ${DIR}/${type})
    continue()
  endif()
  tw_resource_key(${type} type_name type_id)
  file(GLOB names LIST_DIRECTORIES false RELATIVE ${DIR}/${type} ${DIR}/${type}/*)
  list(SORT names)
  foreach(name IN LISTS names)
    tw_resource_key(${name} res_name res_id)
    file(SIZE ${DIR}/${type}/${name} size)
    if(size GREATER 0)
      file(READ ${DIR}/${type}/${name} hex HEX)
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
      string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" hex "${hex}")
      string(APPEND data "const unsigned char kData${count}[] = {\n${hex}};\n")
      set(ptr "kData${count}")
    else()
      set(ptr "nullptr")
    endif()
    string(APPEND entries "    {${type_name}, ${type_id}, ${res_name}, ${res_id}, ${ptr}, ${size}u},\n")
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()

if(count GREATER 0)
  set(table "const platform::CResourceEntry kEntries[] = {\n${entries}};\nconst platform::CResourceTable kTable = {kEntries, ${count}u};\n")
else()
  set(table "const platform::CResourceTable kTable = {nullptr, 0u};\n")
endif()

file(WRITE ${OUT}.tmp "// Generated from ${DIR}; do not edit.
#include \"platform/resources.h\"

namespace {
${data}
${table}}  // namespace

const platform::CResourceTable& ${FUNCTION}() { return kTable; }
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
file(REMOVE ${OUT}.tmp)
