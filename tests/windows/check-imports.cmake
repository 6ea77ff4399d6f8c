# The import check of check-executable.sh for an MSVC build, through
# dumpbin: every DLL that EXE imports, at start or delay-loaded, is one of
# known-dlls.txt.
#   cmake -DDUMPBIN=dumpbin -DEXE=usbio2-write.exe -P check-imports.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT DUMPBIN)
  message(FATAL_ERROR "no dumpbin (it comes with MSVC's tools) to read the imports of ${EXE}")
endif()
execute_process(COMMAND "${DUMPBIN}" /nologo /dependents "${EXE}"
                RESULT_VARIABLE code OUTPUT_VARIABLE listing ERROR_VARIABLE listing)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "dumpbin /dependents ${EXE} failed (${code}):\n${listing}")
endif()
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/known-dlls.txt" known REGEX "^[^#]")

# dumpbin names each DLL alone on a line, indented.
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ +([^ ]+\\.[Dd][Ll][Ll])$")
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
    list(APPEND imports "${dll}")
    if(dll IN_LIST known)
      message(STATUS "ok: imports ${dll}")
    else()
      message(SEND_ERROR "imports ${dll}, which Windows would look for beside the program first")
    endif()
  endif()
endforeach()
if(NOT "kernel32.dll" IN_LIST imports)
  message(FATAL_ERROR "no import of kernel32.dll found in ${EXE}; dumpbin said:\n${listing}")
endif()
