# What an installation holds besides the two programs (menu entry, AppStream
# metainfo, icons, manual pages, bash completion, copyright and changelog),
# and the Debian package CPack builds from it (scripts/package).
#
# The manual pages and the PNG icons are made at build time with scdoc and
# rsvg-convert. A package build (PELQ_INSTALLED_LAYOUT) needs both; a
# portable build without them installs the programs alone.

# The date of the release PROJECT_VERSION, for the metainfo; change it with
# the version and the first entry of packaging/changelog.
set(PELQ_RELEASE_DATE 2026-12-24)
set(PELQ_PACKAGE_NAME pelqpg)
set(PELQ_APP_ID io.github.pelq.pelqpg)
set(PELQ_MAINTAINER "Pelq's Password Generator maintainers <maintainers@users.noreply.c-seed-a160f869.example>")

# The changelog's first entry must be this version.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog _pelq_changelog_top LIMIT_COUNT 1)
if(NOT _pelq_changelog_top MATCHES "^${PELQ_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}: ${_pelq_changelog_top}")
endif()

find_program(PELQ_SCDOC scdoc)
find_program(PELQ_RSVG_CONVERT rsvg-convert)
find_program(PELQ_GZIP gzip)
set(_pelq_have_tools TRUE)
foreach(tool PELQ_SCDOC PELQ_RSVG_CONVERT PELQ_GZIP)
  if(NOT ${tool})
    set(_pelq_have_tools FALSE)
  endif()
endforeach()
if(NOT _pelq_have_tools)
  if(PELQ_INSTALLED_LAYOUT)
    message(FATAL_ERROR "the package needs scdoc, rsvg-convert and gzip (scripts/install-deps installs them)")
  endif()
  message(STATUS "scdoc, rsvg-convert or gzip missing: manual pages, icons and the menu entry are not built")
  return()
endif()

set(_pelq_out ${CMAKE_CURRENT_BINARY_DIR}/packaging)
set(_pelq_doc ${CMAKE_INSTALL_DATADIR}/doc/${PELQ_PACKAGE_NAME})
set(_pelq_made)

# Manual pages, compressed as Debian keeps them (-n: no name or time inside,
# so the same source gives the same bytes).
set(_pelq_pages pelqpg)
if(TARGET Pelq_PG)
  list(APPEND _pelq_pages Pelq_PG)
endif()
foreach(page IN LISTS _pelq_pages)
  set(src ${PROJECT_SOURCE_DIR}/docs/man/${page}.1.scd)
  set(out ${_pelq_out}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_pelq_out}/man
    COMMAND sh -c "'${PELQ_SCDOC}' < '${src}' | '${PELQ_GZIP}' -9n > '${out}'"
    DEPENDS ${src}
    VERBATIM)
  list(APPEND _pelq_made ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

add_custom_command(OUTPUT ${_pelq_out}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_pelq_out}
  COMMAND sh -c "'${PELQ_GZIP}' -9n < '${CMAKE_CURRENT_LIST_DIR}/changelog' > '${_pelq_out}/changelog.gz'"
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
  VERBATIM)
list(APPEND _pelq_made ${_pelq_out}/changelog.gz)
install(FILES ${_pelq_out}/changelog.gz DESTINATION ${_pelq_doc})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${_pelq_doc})

install(FILES ${CMAKE_CURRENT_LIST_DIR}/pelqpg.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pelqpg)

if(TARGET Pelq_PG)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/${PELQ_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${PELQ_APP_ID}.metainfo.xml.in
    ${_pelq_out}/${PELQ_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${_pelq_out}/${PELQ_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icon theme's sizes, rendered from the one drawing.
  set(icon_svg ${PROJECT_SOURCE_DIR}/resources/icon/pelqpg.svg)
  install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 24 32 48 64 128 256)
    set(png ${_pelq_out}/icons/${size}/pelqpg.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_pelq_out}/icons/${size}
      COMMAND ${PELQ_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
      DEPENDS ${icon_svg}
      VERBATIM)
    list(APPEND _pelq_made ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

add_custom_target(pelq_install_data ALL DEPENDS ${_pelq_made})

# ---- the Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PELQ_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PELQ_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "deterministic password generator for issuing users' passwords")
set(CPACK_PACKAGE_DESCRIPTION
  "Pelq's Password Generator derives each user's password from the user ID and
a common key (the pass phrase) kept in the user's settings file. Nothing
random is involved, so a password handed out years ago can always be derived
again from the ID alone.
.
Pelq_PG is the desktop program (Japanese user interface): the password of the
ID typed, and whole ID lists derived into a grid, saved as CSV or TAB files
and copied to the clipboard. pelqpg is the command line for scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PELQ_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The windows' and the slips' Japanese text need a Japanese gothic; the
# slips' passwords are set in DejaVu Sans Mono (pelqpg slips as well).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-japanese-gothic, fonts-dejavu-core")
if(TARGET Pelq_PG)
  # Qt's own dialogs (file chooser, buttons) speak Japanese with its
  # translations.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()
include(CPack)
