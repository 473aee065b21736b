# SPDX-License-Identifier: MIT
# What `cmake --install` puts beside the programs, in two components, each one Debian package
# (debian/rules): cli is `foliotag` (the command line, no Qt, so it fits a headless server) and gui
# is `foliotag-gui` (the desktop program, on top of it). scripts/package builds them.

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
# The README with the pictures and the guide it links to, beside it as its links name them.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/foliotag COMPONENT cli)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/foliotag/docs COMPONENT cli
        FILES_MATCHING PATTERN "*.png" PATTERN "*.md")

# The desktop program: its manual page, desktop entry, icons and AppStream metadata.
if(gui_built)
  install(FILES ${man_dir}/foliotag-gui.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT gui)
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
