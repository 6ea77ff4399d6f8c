# The planted-library test: copies usbio2-write.exe into a folder of its own
# beside a stand-in hid.dll and cfgmgr32.dll (planted_dll.cpp), each of which
# leaves a mark beside itself if it is loaded, and runs it there, from that
# folder, with --list: the program must run as usual and load neither. First
# a program that imports both by name is run in the same place and must load
# both, or the test would prove nothing.
#   cmake -DPROGRAM=EXE -DPLANTED=FOLDER -DWORK=FOLDER [-DEMULATOR=COMMAND] -P planted-dll.cmake
# PLANTED holds hid.dll, cfgmgr32.dll and usbio2_planted_importer.exe; WORK
# is made anew; EMULATOR runs a Windows program (Wine), if one is needed.
cmake_minimum_required(VERSION 3.25)

set(planted cfgmgr32.dll hid.dll)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(file IN LISTS planted ITEMS usbio2_planted_importer.exe)
  file(COPY_FILE "${PLANTED}/${file}" "${WORK}/${file}")
endforeach()
cmake_path(GET PROGRAM FILENAME program)
file(COPY_FILE "${PROGRAM}" "${WORK}/${program}")

# run(PROGRAM ARGUMENTS...): runs it in WORK, sets code and output.
function(run)
  execute_process(COMMAND ${EMULATOR} "${WORK}/${ARGV0}" ${ARGN}
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE text ERROR_VARIABLE text TIMEOUT 120)
  set(code "${result}" PARENT_SCOPE)
  set(output "${text}" PARENT_SCOPE)
endfunction()

# loaded(VARIABLE): the planted libraries that left their mark, in lower
# case (a library is named as whoever loaded it spelled it), sorted; the
# marks are then wiped for the next run.
function(loaded variable)
  file(GLOB marks "${WORK}/*.loaded")
  set(found "")
  foreach(mark IN LISTS marks)
    cmake_path(GET mark STEM LAST_ONLY library)
    string(TOLOWER "${library}" library)
    list(APPEND found "${library}")
    file(REMOVE "${mark}")
  endforeach()
  list(SORT found)
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

run(usbio2_planted_importer.exe)
loaded(found)
if(NOT code EQUAL 0 OR NOT found STREQUAL "${planted}")
  message(FATAL_ERROR "A program importing hid.dll and cfgmgr32.dll by name loaded "
                      "[${found}] of the copies beside it (exit code ${code}), not both: "
                      "planting them here shows nothing.\n${output}")
endif()
message(STATUS "ok: a program importing them by name loads the planted ${found}")

run("${program}" --list)
loaded(found)
if(found)
  message(FATAL_ERROR "${program} loaded the planted ${found} from its own folder")
endif()
# 1: no board found, as where no board is plugged in.
if(NOT code EQUAL 1)
  message(FATAL_ERROR "${program} --list beside the planted libraries: exit code ${code}, "
                      "expected 1\n${output}")
endif()
message(STATUS "ok: ${program} loads neither planted library")
