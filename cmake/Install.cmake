# Installation and the Debian package. The executables go to bin/ and their run-time resources
# to share/quillbay/ beside it, the layout in which they find them relative to the executable;
# the desktop entry, AppStream metainfo, icons and man pages go where the desktop and man look.

set(QUILLBAY_APP_ID org.quillbay.Quillbay)
set(QUILLBAY_HOMEPAGE "https://quillbay.org" CACHE STRING
  "The project's web page, named in the AppStream metainfo and the package")
set(QUILLBAY_SCREENSHOT_URL "${QUILLBAY_HOMEPAGE}/screenshots" CACHE STRING
  "Where the pictures of docs/screenshots are published, for the AppStream metainfo")

install(DIRECTORY resources/migrations resources/questionsets DESTINATION share/quillbay)
if(TARGET quillbay-collect)
  install(DIRECTORY resources/collect-migrations DESTINATION share/quillbay COMPONENT collect)
endif()
install(FILES resources/LayoutCoordinates.plist DESTINATION share/quillbay)
install(FILES LICENSE CHANGELOG.md DESTINATION share/doc/quillbay)

# Man pages, with the version filled in, compressed as Debian keeps them.
set(quillbay_man_pages quillbay-admin)
if(QUILLBAY_BUILD_GUI)
  list(APPEND quillbay_man_pages quillbay)
endif()
set(quillbay_desktop_outputs)
foreach(page ${quillbay_man_pages})
  configure_file(resources/man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.1.gz
    COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/man/${page}.1
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}.1
    VERBATIM)
  list(APPEND quillbay_desktop_outputs ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1.gz DESTINATION share/man/man1)
endforeach()

if(QUILLBAY_BUILD_GUI)
  set(desktop_dir ${CMAKE_BINARY_DIR}/desktop)
  configure_file(resources/linux/metainfo.xml.in
    ${desktop_dir}/${QUILLBAY_APP_ID}.metainfo.xml @ONLY)
  install(FILES resources/linux/quillbay.desktop DESTINATION share/applications)
  install(FILES ${desktop_dir}/${QUILLBAY_APP_ID}.metainfo.xml DESTINATION share/metainfo)

  # Icons of the hicolor theme, all drawn from the one SVG.
  set(icon_svg ${CMAKE_SOURCE_DIR}/resources/images/platform/AppIcon.svg)
  install(FILES ${icon_svg} DESTINATION share/icons/hicolor/scalable/apps RENAME quillbay.svg)
  find_program(QUILLBAY_RSVG_CONVERT rsvg-convert REQUIRED)
  foreach(size 16 24 32 48 64 128 256 512)
    set(png ${desktop_dir}/icons/${size}x${size}/quillbay.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${desktop_dir}/icons/${size}x${size}
      COMMAND ${QUILLBAY_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
      DEPENDS ${icon_svg}
      VERBATIM)
    list(APPEND quillbay_desktop_outputs ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()
add_custom_target(quillbay_desktop_files ALL DEPENDS ${quillbay_desktop_outputs})

# The Debian packages (scripts/package): quillbay, the interview application and its tool, and
# quillbay-collect, the study server, each with the libraries dpkg-shlibdeps finds in its
# executables; the Qt plugins the application loads at run time are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillbay)
set(CPACK_PACKAGE_VENDOR "The Quillbay developers")
set(CPACK_PACKAGE_CONTACT "The Quillbay developers <developers@quillbay.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL ${QUILLBAY_HOMEPAGE})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quillbay)
if(TARGET quillbay-collect)
  list(APPEND CPACK_COMPONENTS_ALL collect)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_QUILLBAY_PACKAGE_NAME quillbay)
set(CPACK_COMPONENT_QUILLBAY_DESCRIPTION "field interviews for egocentric social-network surveys
Quillbay runs the interviews of egocentric social-network surveys in the field: the surveyor
logs in to a downloaded question set, enters the people a subject names and walks the subject
through one question per prompt and per person on a board of name tiles. Completed surveys
leave the device as CSV attachments of an e-mail. quillbay-admin lists and exports the data of
a device.")
set(CPACK_DEBIAN_QUILLBAY_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, fonts-dejavu-core")
# Qt's own translations: the standard buttons of its dialogs in the interface's language.
set(CPACK_DEBIAN_QUILLBAY_PACKAGE_RECOMMENDS "qt6-translations-l10n")

set(CPACK_DEBIAN_COLLECT_PACKAGE_NAME quillbay-collect)
set(CPACK_COMPONENT_COLLECT_DESCRIPTION "study server collecting Quillbay surveys
quillbay-collect takes the surveys that Quillbay devices upload into one PostgreSQL database
for the study.")
include(CPack)
