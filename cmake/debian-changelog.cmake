# Writes Debian's changelog for one version from that version's entry in
# CHANGELOG.md, so the package's changelog and the project's never disagree.
#
#   cmake -DPACKAGE=name -DCHANGELOG=CHANGELOG.md -DVERSION=1.0.0 -DMAINTAINER="Name <address>"
#         -DEPOCH=<seconds> -DOUTPUT=changelog -P debian-changelog.cmake
#
# The entry is the text under "## VERSION" up to the next "## " heading:
# paragraphs and top-level "- " items become "  * " items, "  - " items
# become "    - " items, and code quotes and link targets are dropped, as
# Debian's changelog is plain text. The date is EPOCH, the time of the last
# commit, so a rebuild gives the same file.
cmake_minimum_required(VERSION 3.25)
foreach(var PACKAGE CHANGELOG VERSION MAINTAINER EPOCH OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "debian-changelog: ${var} not given")
  endif()
endforeach()

file(READ ${CHANGELOG} text)
# A semicolon would split CMake's list of lines: it is held as a control
# character meanwhile.
string(ASCII 31 semicolon)
string(REPLACE ";" "${semicolon}" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(body "")
set(inEntry FALSE)
set(found FALSE)
set(afterBlank TRUE)
set(continuation "    ")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ")
    if(inEntry)
      break()
    endif()
    if(line STREQUAL "## ${VERSION}")
      set(inEntry TRUE)
      set(found TRUE)
    endif()
    continue()
  endif()
  if(NOT inEntry)
    continue()
  endif()
  if(line STREQUAL "")
    set(afterBlank TRUE)
    continue()
  endif()
  string(REPLACE "`" "" line "${line}")
  string(REGEX REPLACE "\\[([^]]*)\\]\\([^)]*\\)" "\\1" line "${line}")
  if(line MATCHES "^- (.*)")
    string(APPEND body "  * ${CMAKE_MATCH_1}\n")
    set(continuation "    ")
  elseif(line MATCHES "^  - (.*)")
    string(APPEND body "    - ${CMAKE_MATCH_1}\n")
    set(continuation "      ")
  elseif(line MATCHES "^ +(.*)")
    string(APPEND body "${continuation}${CMAKE_MATCH_1}\n")
  elseif(afterBlank)
    string(APPEND body "  * ${line}\n")
    set(continuation "    ")
  else()
    string(APPEND body "${continuation}${line}\n")
  endif()
  set(afterBlank FALSE)
endforeach()
if(NOT found)
  message(FATAL_ERROR "debian-changelog: ${CHANGELOG} has no entry '## ${VERSION}'")
endif()
string(REPLACE "${semicolon}" ";" body "${body}")

set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
# A version without a Debian revision is a native package: the project is its
# own upstream, and "unstable" is the distribution Debian's tools expect.
file(WRITE ${OUTPUT}
  "${PACKAGE} (${VERSION}) unstable; urgency=medium\n\n${body}\n -- ${MAINTAINER}  ${date}\n")
