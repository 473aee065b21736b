# SPDX-License-Identifier: MIT
# Writes the manual pages from the programs' own --help, so the two cannot tell different stories:
# foliotag(1), one foliotag-<command>(1) per command the help lists (foliotag-settings-export(1) for
# a command below a command) and foliotag-gui(1). Run in script mode:
#   cmake -DHELP2MAN=... -DFOLIOTAG=... -DFOLIOTAG_GUI=... -DVERSION=... -DOUTPUT_DIR=... -P ManPages.cmake
# FOLIOTAG_GUI may be empty when the desktop program is not built.
cmake_minimum_required(VERSION 3.25)

foreach(variable HELP2MAN FOLIOTAG VERSION OUTPUT_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "ManPages.cmake: ${variable} is not set")
  endif()
endforeach()

set(work ${OUTPUT_DIR}/.work)
file(REMOVE_RECURSE ${OUTPUT_DIR})
file(MAKE_DIRECTORY ${OUTPUT_DIR} ${work})

# The help of the command words given, as a list of lines.
function(read_help out)
  execute_process(COMMAND ${FOLIOTAG} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ManPages.cmake: foliotag ${ARGN} --help failed (${status})")
  endif()
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The commands a help text lists under its "Subcommands:" heading.
function(list_commands out)
  read_help(lines ${ARGN})
  set(inside OFF)
  set(commands "")
  foreach(line IN LISTS lines)
    string(TOLOWER "${line}" lower)
    if(lower MATCHES "^subcommands:")
      set(inside ON)
    elseif(inside AND line MATCHES "^  ([a-z][a-z0-9-]*)( |$)")
      list(APPEND commands ${CMAKE_MATCH_1})
    elseif(inside AND NOT line MATCHES "^ ")
      set(inside OFF)
    endif()
  endforeach()
  set(${out} "${commands}" PARENT_SCOPE)
endfunction()

# help2man names a page after the program it runs, so each command gets a small launcher of its name.
function(write_page name summary include)
  set(program ${work}/${name})
  set(words "")
  foreach(word IN LISTS ARGN)
    string(APPEND words " '${word}'")
  endforeach()
  file(WRITE ${program} "#!/bin/sh\nexec '${FOLIOTAG}'${words} \"$@\"\n")
  file(CHMOD ${program} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(options --no-info --version-string=${VERSION} --section=1 --source=Foliotag "--name=${summary}")
  if(include)
    list(APPEND options --include=${include})
  endif()
  execute_process(COMMAND ${HELP2MAN} ${options} --output=${OUTPUT_DIR}/${name}.1 ${program}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ManPages.cmake: help2man failed for ${name}")
  endif()
endfunction()

function(first_line out)
  read_help(lines ${ARGN})
  list(GET lines 0 line)
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

list_commands(commands)
if(NOT commands)
  message(FATAL_ERROR "ManPages.cmake: foliotag --help lists no commands")
endif()

set(see_also "")
function(command_page)
  string(REPLACE ";" "-" page "foliotag;${ARGN}")
  first_line(summary ${ARGN})
  write_page(${page} "${summary}" "" ${ARGN})
  # \% keeps a page's name whole: a line broken at its hyphen hides it from a reader's search.
  set(see_also "${see_also}.BR \\%${page} (1),\n" PARENT_SCOPE)
endfunction()
foreach(command IN LISTS commands)
  command_page(${command})
  list_commands(below ${command})
  foreach(sub IN LISTS below)
    command_page(${command} ${sub})
  endforeach()
endforeach()

set(include ${work}/foliotag.h2m)
set(gui_reference "")
if(FOLIOTAG_GUI)
  set(gui_reference ".BR foliotag-gui (1),\n")
endif()
file(WRITE ${include}
     "[COMMANDS]\nEach command has a page of its own, such as \\fBfoliotag\\-run\\fR(1) for \\fBfoliotag run\\fR, "
     "and \\fBfoliotag \\fICOMMAND\\fB \\-\\-help\\fR prints the same text.\n"
     "[FILES]\n"
     ".TP\n\\fI$XDG_CONFIG_HOME/foliotag/paths.conf\\fR (\\fI~/.config/foliotag/paths.conf\\fR when "
     "\\fBXDG_CONFIG_HOME\\fR is not set)\n"
     "The user's path mappings: where the Windows paths of plans made on Windows are found here. One mapping "
     "a line, \\fIWINDOWS\\-PREFIX\\fR = \\fILINUX\\-FOLDER\\fR, such as "
     "\\fBC:\\\\jobs = /srv/jobs\\fR or \\fB\\\\\\\\nas\\\\prepress = /mnt/prepress\\fR, in UTF\\-8; the "
     "folder is a full path; blank lines and lines beginning with # are passed by. "
     "\\fBfoliotag paths\\fR lists, adds and removes them.\n"
     ".TP\n\\fIfoliotag/paths.conf\\fR in each folder of \\fB$XDG_CONFIG_DIRS\\fR "
     "(\\fI/etc/xdg/foliotag/paths.conf\\fR when it is not set)\n"
     "The system's path mappings, in the same form, read after the user's.\n"
     ".PP\nMappings given with \\fB\\-\\-map\\fR come first, then the user's file, then the system's; the "
     "mapping with the longest prefix covering a path is used, the first one among equal prefixes. The prefix is "
     "matched without regard to letter case, a backslash and a slash being the same separator; below the "
     "mapping's folder a name that does not exist as written is looked up without regard to letter case, and "
     "two such names refuse the page. A plan keeps its paths as they were read; a file assigned here is stored "
     "as its Windows path when the plan's other pages hold Windows paths and a mapping covers it, otherwise as "
     "its Linux path.\n"
     "[ENVIRONMENT]\n.TP\n\\fBXDG_CONFIG_HOME\\fR, \\fBXDG_CONFIG_DIRS\\fR, \\fBHOME\\fR\n"
     "Where the files of path mappings are looked for (see FILES).\n"
     "[SEE ALSO]\n${see_also}${gui_reference}"
     ".BR bash (1)\n")
write_page(foliotag "page plans of EPS pages, and page numbers stamped into their copies" ${include})

if(FOLIOTAG_GUI)
  file(WRITE ${work}/foliotag-gui.h2m "[SEE ALSO]\n.BR foliotag (1)\n")
  execute_process(COMMAND ${HELP2MAN} --no-info --section=1 --source=Foliotag
                          "--name=the desktop program of Foliotag" --include=${work}/foliotag-gui.h2m
                          --output=${OUTPUT_DIR}/foliotag-gui.1 ${FOLIOTAG_GUI} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ManPages.cmake: help2man failed for foliotag-gui")
  endif()
endif()

file(REMOVE_RECURSE ${work})
file(GLOB pages ${OUTPUT_DIR}/*.1)
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ManPages.cmake: gzip failed for ${page}")
  endif()
endforeach()
