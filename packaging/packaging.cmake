# What an installation holds besides the two programs (menu entry, AppStream
# metainfo, icons, manual pages, shell completions, copyright and changelog),
# and the Debian package CPack builds from it (scripts/package).
#
# The manual pages and the PNG icons are made at build time with scdoc and
# rsvg-convert. A package build (PELQ_INSTALLED_LAYOUT) needs both; a
# portable build without them installs the programs alone.

set(PELQ_PACKAGE_NAME pelqpg)
set(PELQ_APP_ID io.github.pelq.pelqpg)
if(TARGET pelq_gui)
  # The windows' class and app ID name the desktop entry (platform/qt/app_identity.h).
  target_compile_definitions(pelq_gui PRIVATE PELQ_APP_ID="${PELQ_APP_ID}")
endif()
set(PELQ_MAINTAINER "Pelq's Password Generator maintainers <maintainers@users.noreply.c-seed-a160f869.example>")
set(PELQ_DEVELOPER "Pelq's Password Generator maintainers")
# The project's web address, the one place it is written: the metainfo
# (its screenshots are found below it) and both packages' control data.
set(PELQ_HOMEPAGE "https://github.com/pelq/pelqpg")

# packaging/changelog, newest entry first, gives the metainfo's releases:
#   pelqpg (VERSION) DISTRIBUTION; urgency=...
#     * a change, its lines indented
#    -- NAME <MAIL>  Thu, 24 Dec 2026 12:00:00 +0000
# The first entry must be this version; its date is the release date, and
# scripts/package takes it as the time of every file in the package.
macro(_pelq_end_item)
  if(_pelq_item)
    string(REPLACE "&" "&amp;" _pelq_item "${_pelq_item}")
    string(REPLACE "<" "&lt;" _pelq_item "${_pelq_item}")
    string(REPLACE ">" "&gt;" _pelq_item "${_pelq_item}")
    string(APPEND _pelq_items "          <li>${_pelq_item}</li>\n")
  endif()
  set(_pelq_item "")
endmacro()
set(_pelq_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(PELQ_RELEASES "")
set(_pelq_first_version "")
set(_pelq_items "")
set(_pelq_item "")
set(_pelq_rpm_items "")
set(_pelq_rpm_changelog "")
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog _pelq_changelog ENCODING UTF-8)
foreach(line IN LISTS _pelq_changelog)
  if(line MATCHES "^${PELQ_PACKAGE_NAME} \\(([^)]+)\\) ")
    set(_pelq_version ${CMAKE_MATCH_1})
    if(NOT _pelq_first_version)
      set(_pelq_first_version ${_pelq_version})
    endif()
  elseif(line MATCHES "^  \\* (.*)$")
    _pelq_end_item()
    set(_pelq_item "${CMAKE_MATCH_1}")
    string(APPEND _pelq_rpm_items "- ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^    +(.*)$")
    string(APPEND _pelq_item " ${CMAKE_MATCH_1}")
    string(APPEND _pelq_rpm_items "  ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^ -- (.*>)  ([A-Za-z]+), ([0-9]+) ([A-Za-z]+) ([0-9]+) ")
    # The RPM package's changelog has the same entries in its own form.
    string(APPEND _pelq_rpm_changelog
      "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5} ${CMAKE_MATCH_1} - ${_pelq_version}-1\n"
      "${_pelq_rpm_items}\n")
    set(_pelq_rpm_items "")
    set(_pelq_day ${CMAKE_MATCH_3})
    set(_pelq_year ${CMAKE_MATCH_5})
    list(FIND _pelq_months ${CMAKE_MATCH_4} _pelq_month)
    if(_pelq_month LESS 0 OR NOT _pelq_version)
      message(FATAL_ERROR "packaging/changelog: a trailer line without its entry or a month: ${line}")
    endif()
    math(EXPR _pelq_month "${_pelq_month} + 1")
    if(_pelq_month LESS 10)
      set(_pelq_month 0${_pelq_month})
    endif()
    if(_pelq_day LESS 10)
      set(_pelq_day 0${_pelq_day})
    endif()
    _pelq_end_item()
    string(APPEND PELQ_RELEASES
      "    <release version=\"${_pelq_version}\" date=\"${_pelq_year}-${_pelq_month}-${_pelq_day}\">\n"
      "      <description>\n        <ul>\n${_pelq_items}        </ul>\n      </description>\n    </release>\n")
    if(NOT DEFINED PELQ_RELEASE_DATE)
      set(PELQ_RELEASE_DATE ${_pelq_year}-${_pelq_month}-${_pelq_day})
    endif()
    set(_pelq_version "")
    set(_pelq_items "")
    set(_pelq_item "")
  endif()
endforeach()
if(NOT _pelq_first_version STREQUAL PROJECT_VERSION OR NOT DEFINED PELQ_RELEASE_DATE)
  message(FATAL_ERROR "packaging/changelog does not begin with a dated entry of version ${PROJECT_VERSION}")
endif()
string(STRIP "${PELQ_RELEASES}" PELQ_RELEASES)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaging/rpm-changelog "${_pelq_rpm_changelog}")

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
# so the same source gives the same bytes), in English and in Japanese
# (docs/man/ja, for man -L ja). scdoc dates them SOURCE_DATE_EPOCH when set
# (scripts/package sets it), else today.
set(_pelq_pages pelqpg)
if(TARGET Pelq_PG)
  list(APPEND _pelq_pages Pelq_PG)
endif()
foreach(lang IN ITEMS "" ja)
  foreach(page IN LISTS _pelq_pages)
    if(lang)
      set(src ${PROJECT_SOURCE_DIR}/docs/man/${lang}/${page}.1.scd)
      set(out_dir ${_pelq_out}/man/${lang})
      set(dest ${CMAKE_INSTALL_MANDIR}/${lang}/man1)
      set(rules ${CMAKE_CURRENT_LIST_DIR}/man-${lang}.sed)
      set(filter "| sed -f '${rules}' ")
    else()
      set(src ${PROJECT_SOURCE_DIR}/docs/man/${page}.1.scd)
      set(out_dir ${_pelq_out}/man)
      set(dest ${CMAKE_INSTALL_MANDIR}/man1)
      set(rules "")
      set(filter "")
    endif()
    set(out ${out_dir}/${page}.1.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND sh -c "'${PELQ_SCDOC}' < '${src}' ${filter}| '${PELQ_GZIP}' -9n > '${out}'"
      DEPENDS ${src} ${rules}
      VERBATIM)
    list(APPEND _pelq_made ${out})
    install(FILES ${out} DESTINATION ${dest})
  endforeach()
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
install(FILES ${CMAKE_CURRENT_LIST_DIR}/pelqpg.zsh-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions RENAME _pelqpg)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/pelqpg.fish-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d RENAME pelqpg.fish)

if(TARGET Pelq_PG)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/${PELQ_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${PELQ_APP_ID}.metainfo.xml.in
    ${_pelq_out}/${PELQ_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${_pelq_out}/${PELQ_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icon theme's sizes, rendered from the one drawing for the window
  # icon too (resources/CMakeLists.txt).
  install(FILES ${PELQ_ICON_DIR}/scalable/pelqpg.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size IN LISTS PELQ_ICON_SIZES)
    install(FILES ${PELQ_ICON_DIR}/${size}x${size}/pelqpg.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

add_custom_target(pelq_install_data ALL DEPENDS ${_pelq_made})

# ---- the Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PELQ_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PELQ_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "deterministic password generator for issuing users' passwords")
# One description for both packages, its paragraphs apart by a line that
# holds only a dot, as Debian writes it; the RPM gets a blank line there.
set(PELQ_DESCRIPTION
  "Pelq's Password Generator derives each user's password from the user ID and
a common key (the pass phrase) kept in the user's settings file. Nothing
random is involved, so a password handed out years ago can always be derived
again from the ID alone.
.
Pelq_PG is the desktop program (Japanese user interface): the password of the
ID typed, and whole ID lists derived into a grid, saved as CSV or TAB files
and copied to the clipboard. pelqpg is the command line for scripts.")
set(CPACK_PACKAGE_DESCRIPTION "${PELQ_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PELQ_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PELQ_HOMEPAGE})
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

# ---- the RPM package (scripts/package --rpm), the same files ----
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
# Not relocatable: the menu entry, icons and manual pages belong in /usr.
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_PACKAGE_SUMMARY "Deterministic password generator for issuing users' passwords")
set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-proprietary")
set(CPACK_RPM_PACKAGE_URL ${PELQ_HOMEPAGE})
set(CPACK_RPM_PACKAGE_VENDOR ${PELQ_DEVELOPER})
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
string(REPLACE "\n.\n" "\n\n" CPACK_RPM_PACKAGE_DESCRIPTION "${PELQ_DESCRIPTION}")
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_CURRENT_BINARY_DIR}/packaging/rpm-changelog)
# The libraries the programs need come from their ELF files (rpmbuild's
# automatic requirements); the font is any package with Japanese glyphs.
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
set(CPACK_RPM_PACKAGE_AUTOPROV OFF)
# The slips (both programs) set passwords in DejaVu Sans Mono.
# (CPack 3.25 cannot write a Suggests tag for Qt's translations.)
set(CPACK_RPM_PACKAGE_REQUIRES "font(:lang=ja), font(dejavusansmono)")
# Folders that other packages own (the file system, the icon theme, the
# shells' completion folders) are not claimed.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/libexec /usr/share/applications /usr/share/metainfo /usr/share/icons /usr/share/icons/hicolor
  /usr/share/bash-completion /usr/share/bash-completion/completions
  /usr/share/man /usr/share/man/man1 /usr/share/man/ja /usr/share/man/ja/man1 /usr/share/doc
  /usr/share/locale /usr/share/locale/ja /usr/share/locale/ja/LC_MESSAGES)
# Each catalogue is marked with its language: rpm installs only those the
# system keeps (%_install_langs).
foreach(lang IN LISTS PELQ_LANGUAGES)
  list(APPEND CPACK_RPM_USER_FILELIST
    "%lang(${lang}) ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES/pelqpg.mo")
endforeach()
foreach(size IN LISTS PELQ_ICON_SIZES ITEMS scalable)
  if(size MATCHES "^[0-9]+$")
    set(size ${size}x${size})
  endif()
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/icons/hicolor/${size} /usr/share/icons/hicolor/${size}/apps)
endforeach()
# Reproducible as the Debian package: SOURCE_DATE_EPOCH as the build time
# and the files' times, and no build machine's name.
# The files are the Debian package's: no /usr/lib/.build-id links.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible
%define _build_id_links none
%define packager ${PELQ_MAINTAINER}")
include(CPack)
