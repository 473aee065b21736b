# SPDX-License-Identifier: MIT
# Writes what Debian asks of every package's /usr/share/doc/<package>: the machine-readable copyright
# file (resources/debian-copyright.in with the text of LICENSE), the upstream changelog.gz (CHANGELOG.md)
# and changelog.Debian.gz with one entry per release CHANGELOG.md lists, the newest first. Run in
# script mode:
#   cmake -DSOURCE_DIR=... -DVERSION=... -DRELEASE=... -DPACKAGE=... -DCONTACT=... -DOUTPUT_DIR=...
#         -P DebianDocs.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable SOURCE_DIR VERSION RELEASE PACKAGE CONTACT OUTPUT_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "DebianDocs.cmake: ${variable} is not set")
  endif()
endforeach()
file(MAKE_DIRECTORY ${OUTPUT_DIR})

# A text as the body of a deb822 field: each line indented by one space, an empty line as " .".
function(field_body out text)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" "\n " text " ${text}")
  string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
  string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
  string(REGEX REPLACE " +\n" "\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(gzip_to name content)
  file(WRITE ${OUTPUT_DIR}/${name} "${content}")
  # -n: no name or time stamp in the header, so the same text gives the same package.
  execute_process(COMMAND gzip -9nf ${OUTPUT_DIR}/${name} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "DebianDocs.cmake: gzip failed for ${OUTPUT_DIR}/${name}")
  endif()
endfunction()

# The copyright file: the licence's own words start at "Permission"; the notice above them is the
# Copyright field's.
file(READ ${SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission" start)
if(start LESS 0)
  message(FATAL_ERROR "DebianDocs.cmake: ${SOURCE_DIR}/LICENSE has no paragraph beginning with \"Permission\"")
endif()
string(SUBSTRING "${licence}" ${start} -1 licence)
field_body(licence "${licence}")
file(STRINGS ${SOURCE_DIR}/resources/debian-copyright.in template_lines)
set(copyright "")
foreach(line IN LISTS template_lines)
  if(NOT line MATCHES "^#")
    string(APPEND copyright "${line}\n")
  endif()
endforeach()
string(REPLACE "@LICENSE@" "${licence}" copyright "${copyright}")
string(REPLACE "@CONTACT@" "${CONTACT}" copyright "${copyright}")
file(WRITE ${OUTPUT_DIR}/copyright "${copyright}")

# The releases, "## [1.0.0] - 2026-12-22", newest first as the file keeps them.
file(READ ${SOURCE_DIR}/CHANGELOG.md upstream)
gzip_to(changelog "${upstream}")
string(REGEX MATCHALL "\n## \\[[0-9][0-9.]*\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]" releases "\n${upstream}")
set(entries "")
foreach(release IN LISTS releases)
  string(REGEX MATCH "\\[([0-9.]+)\\] - ([0-9-]+)" _ "${release}")
  set(version ${CMAKE_MATCH_1})
  set(day ${CMAKE_MATCH_2})
  if(NOT entries AND NOT version STREQUAL VERSION)
    message(FATAL_ERROR "DebianDocs.cmake: the newest release in CHANGELOG.md is ${version}, the project's version "
                        "is ${VERSION}: add the heading \"## [${VERSION}] - YYYY-MM-DD\" with the release's changes")
  endif()
  execute_process(COMMAND date -u -R -d "${day} 00:00:00 UTC" OUTPUT_VARIABLE stamp RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "DebianDocs.cmake: CHANGELOG.md: ${day}, the date of release ${version}, is no date")
  endif()
  string(APPEND entries
         "${PACKAGE} (${version}-${RELEASE}) unstable; urgency=medium\n\n"
         "  * Upstream release ${version}; its changes are in changelog.gz beside\n"
         "    this file.\n\n"
         " -- ${CONTACT}  ${stamp}\n\n")
endforeach()
if(NOT entries)
  message(FATAL_ERROR "DebianDocs.cmake: CHANGELOG.md lists no release (a heading \"## [${VERSION}] - YYYY-MM-DD\")")
endif()
string(REGEX REPLACE "\n\n$" "\n" entries "${entries}")
gzip_to(changelog.Debian "${entries}")
