# SPDX-License-Identifier: MIT
# What `cmake --install` puts beside the programs, and the Debian packages CPack makes of it:
# `foliotag` (the command line, no Qt, so it fits a headless server) and `foliotag-gui` (the desktop
# program, on top of it). `cpack --config CPackConfig.cmake` in a build folder, or scripts/package.

set(resources ${PROJECT_SOURCE_DIR}/resources)
set(gui_built OFF)
if(TARGET foliotag-gui)
  set(gui_built ON)
endif()

# The manual pages are made from the programs' --help at build time.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(FATAL_ERROR "help2man is missing: scripts/install-deps installs it")
endif()
set(man_dir ${PROJECT_BINARY_DIR}/man)
set(gui_program "")
if(gui_built)
  set(gui_program $<TARGET_FILE:foliotag-gui>)
endif()
add_custom_command(
  OUTPUT ${man_dir}/foliotag.1.gz
  COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN} -DFOLIOTAG=$<TARGET_FILE:foliotag> -DFOLIOTAG_GUI=${gui_program}
          -DVERSION=${PROJECT_VERSION} -DOUTPUT_DIR=${man_dir} -P ${PROJECT_SOURCE_DIR}/cmake/ManPages.cmake
  DEPENDS foliotag $<$<BOOL:${gui_built}>:foliotag-gui> ${PROJECT_SOURCE_DIR}/cmake/ManPages.cmake
  COMMENT "Manual pages from the programs' help"
  VERBATIM)
add_custom_target(man-pages ALL DEPENDS ${man_dir}/foliotag.1.gz)

# The command line: manual pages, completion, the plan's file type and the documents.
install(DIRECTORY ${man_dir}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli
        PATTERN "foliotag-gui.1.gz" EXCLUDE)
install(FILES ${resources}/completion/foliotag.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME foliotag COMPONENT cli)
install(FILES ${resources}/completion/_foliotag DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
        COMPONENT cli)
install(FILES ${resources}/foliotag-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME foliotag.xml
        COMPONENT cli)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/foliotag COMPONENT cli)

# Each package's copyright and changelogs, as Debian asks of every package.
set(package_contact "Foliotag maintainers <maintainers@users.noreply.c-seed-00a61344.example>")
set(package_release 1)
set(debian_docs ${PROJECT_BINARY_DIR}/debian-docs)
add_custom_command(
  OUTPUT ${debian_docs}/copyright ${debian_docs}/changelog.gz ${debian_docs}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION} -DRELEASE=${package_release}
          -DPACKAGE=foliotag -DCONTACT=${package_contact} -DOUTPUT_DIR=${debian_docs}
          -P ${PROJECT_SOURCE_DIR}/cmake/DebianDocs.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/DebianDocs.cmake ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
          ${resources}/debian-copyright.in
  COMMENT "Copyright file and changelogs of the Debian packages"
  VERBATIM)
add_custom_target(debian-docs ALL DEPENDS ${debian_docs}/copyright)
set(package_docs ${debian_docs}/copyright ${debian_docs}/changelog.gz ${debian_docs}/changelog.Debian.gz)
install(FILES ${package_docs} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/foliotag COMPONENT cli)
install(FILES ${resources}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME foliotag
        COMPONENT cli)

# The desktop program: its manual page, desktop entry, icons and AppStream metadata.
if(gui_built)
  install(FILES ${man_dir}/foliotag-gui.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT gui)
  install(FILES ${package_docs} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/foliotag-gui COMPONENT gui)
  # Both packages' overrides, then the desktop program's own.
  file(READ ${resources}/lintian-overrides shared_overrides)
  file(READ ${resources}/lintian-overrides-gui gui_overrides)
  file(WRITE ${CMAKE_BINARY_DIR}/lintian-overrides-gui "${shared_overrides}\n${gui_overrides}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${resources}/lintian-overrides
                                                                 ${resources}/lintian-overrides-gui)
  install(FILES ${CMAKE_BINARY_DIR}/lintian-overrides-gui DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME foliotag-gui COMPONENT gui)
  install(FILES ${resources}/org.foliotag.foliotagger.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT gui)
  install(FILES ${resources}/foliotag.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          COMPONENT gui)
  install(FILES ${resources}/foliotag.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes
          RENAME application-x-foliotag-plan.svg COMPONENT gui)
  install(FILES ${resources}/org.foliotag.foliotagger.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          COMPONENT gui)
  # ヘルプ → 使い方 shows it; the program finds it beside its folder of programs (GuideWindow.cpp).
  install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.md DESTINATION ${CMAKE_INSTALL_DATADIR}/foliotag COMPONENT gui)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME foliotag)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Foliotag)
set(CPACK_PACKAGE_CONTACT ${package_contact})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# The programs are stripped as dh_strip strips them, comments and notes too, by a step of its own.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/StripPrograms.cmake)
set(CPACK_FOLIOTAG_STRIP ${CMAKE_STRIP})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(gui_built)
  list(APPEND CPACK_COMPONENTS_ALL gui)
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${package_release})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries the programs link come from dpkg-shlibdeps; what they find at run time by name is listed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(package_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})

set(CPACK_DEBIAN_CLI_PACKAGE_NAME foliotag)
# The default number font "ＭＳ ゴシック" resolves to IPAGothic through fontconfig. The proof loads
# cairo (1.16 for the PDF's metadata) and libjpeg by name when it draws, and a run FreeType and
# fontconfig when it draws a number, so dpkg-shlibdeps does not see them.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS
    "fonts-ipafont-gothic, libcairo2 (>= 1.16), libjpeg62-turbo, libfreetype6, libfontconfig1")
# The proof sheet renders the pages that cannot be numbered with Ghostscript, so it comes along unless refused.
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS ghostscript)
# Lines of at most 80 columns, the leading space included.
set(CPACK_COMPONENT_CLI_DESCRIPTION
   "page numbers stamped into the EPS page images of a booklet (command line)
Foliotag keeps page plans (.dai) of 4 to 999 pages, each pointing at one EPS
page image, analyses every page's EPS header and writes numbered copies,
drawing each page number straight into the grey image data of the copy. The
source files are never changed.

This package holds the foliotag command line, its manual pages, its bash and
zsh completion and the plan's file type.")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME foliotag-gui)
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "foliotag (= ${package_version})")
# Qt's own dialogs (file, font, print) speak Japanese with it.
set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_COMPONENT_GUI_DESCRIPTION
   "page numbers stamped into the EPS page images of a booklet (desktop program)
FolioTagger, the Qt desktop program of Foliotag: one window per page plan with
its eleven-column page list, source-file assignment, the number's placement
and font, a preview and Run.

This package holds foliotag-gui, its desktop entry, icons and AppStream data.")

include(CPack)
