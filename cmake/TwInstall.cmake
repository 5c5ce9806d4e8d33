# Installing Tintwell as a desktop program, and its Debian package.
#
#   cmake --install build/release [--prefix /usr]      bin/, share/...
#   cpack --preset deb                                  build/release/*.deb
#
# The program carries everything it reads at run time (layouts, pictures,
# icons, built-in profiles and camera data, spectral data) compiled in, and
# takes the fonts from the system, so bin/tintwell is the whole program and
# no build path is compiled in. A data file added later goes into
# ${CMAKE_INSTALL_DATADIR}/tintwell and is found from the program's own file
# (CProcess::GetModuleFolder()/../share/tintwell), never by a build path.
# The desktop's files go where the freedesktop.org specifications look:
# the entry in share/applications, the recipe type in share/mime/packages
# and the icon in share/icons/hicolor/<N>x<N>/apps.
include(GNUInstallDirs)

set(TW_APP_ID org.tintwell.Tintwell)
set(TW_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/desktop)

# Types the entry offers to open: DNG images, which the program opens from
# its command line. Their type name is the system MIME database's (found by
# the *.dng glob), so that it is the name file managers know. Recipes get
# their type (share/mime/packages) but are not offered: the command line
# opens an image, and a recipe given there would be refused as one.
function(tw_dng_mime_types out)
  set(types)
  foreach(dir IN ITEMS ${CMAKE_INSTALL_FULL_DATADIR} /usr/local/share /usr/share)
    if(EXISTS ${dir}/mime/globs2)
      file(STRINGS ${dir}/mime/globs2 lines REGEX "^[0-9]+:[^:]+:\\*\\.dng$")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[0-9]+:([^:]+):.*" "\\1" type "${line}")
        list(APPEND types ${type})
      endforeach()
      break()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES types)
  if(NOT types)
    # No MIME database here: the family of raw camera images, DNG's parent.
    set(types image/x-dcraw)
    message(STATUS "Desktop entry: no MIME database, offering ${types}")
  endif()
  set(${out} ${types} PARENT_SCOPE)
endfunction()

if(TARGET tintwell)
  install(TARGETS tintwell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  tw_dng_mime_types(mime_types)
  list(JOIN mime_types ";" TW_DESKTOP_MIME_TYPES)
  string(APPEND TW_DESKTOP_MIME_TYPES ";")
  configure_file(${TW_DESKTOP_DIR}/${TW_APP_ID}.desktop.in
                 ${PROJECT_BINARY_DIR}/desktop/${TW_APP_ID}.desktop @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/desktop/${TW_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${TW_DESKTOP_DIR}/${TW_APP_ID}.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  # Drawn by scripts/art/draw_icons.py from the program's own icon.
  file(GLOB icon_sizes RELATIVE ${TW_DESKTOP_DIR}/icons ${TW_DESKTOP_DIR}/icons/*)
  foreach(size IN LISTS icon_sizes)
    install(FILES ${TW_DESKTOP_DIR}/icons/${size}/${TW_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
  endforeach()
  # The compiled-in spectral data's licence notices.
  file(GLOB notices ${PROJECT_SOURCE_DIR}/source/data/LICENSE-*
       ${PROJECT_SOURCE_DIR}/source/data/NOTICE-*)
  install(FILES ${notices} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tintwell)
endif()

# The test command installs the test build's program into a temporary
# folder and starts it from there (tests/install/install_test.sh).
if(TW_BUILD_TESTS AND TARGET tintwell)
  add_test(NAME install_desktop
           COMMAND ${PROJECT_SOURCE_DIR}/tests/install/install_test.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR} ${TW_SHARED_DATA_DIR}/dng/colorchart.dng)
  set_tests_properties(install_desktop PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 COST 20)
endif()

# The Debian package of the release build. Its dependencies are the
# program's run-time libraries as dpkg-shlibdeps finds them in the program
# (zlib, bzip2, expat, FreeType, fontconfig, SDL2, X11 and the C and C++
# run-time), and the fonts it draws with.
set(CPACK_PACKAGE_NAME tintwell)
set(CPACK_PACKAGE_VENDOR "Tintwell")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}~${TW_VERSION_STAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "camera profile editor for DNG raw photographs")
set(CPACK_PACKAGE_DESCRIPTION
    "Tintwell creates and edits colour profiles of digital cameras (DNG camera profiles, .dcp) for raw photographs in the DNG format, by hand or fitted to a photographed colour chart.")
set(CPACK_PACKAGE_CONTACT "Tintwell developers <tintwell@localhost>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra, fonts-wqy-microhei")
include(CPack)
