# pixman, the reference for blending: tests and benchmarks only.
# tw_use_pixman(<target>) links it and defines TW_HAVE_PIXMAN when found.
function(tw_use_pixman target)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(PIXMAN QUIET IMPORTED_TARGET pixman-1)
  endif()
  if(PIXMAN_FOUND)
    target_link_libraries(${target} PRIVATE PkgConfig::PIXMAN)
    target_compile_definitions(${target} PRIVATE TW_HAVE_PIXMAN=1)
  endif()
endfunction()
