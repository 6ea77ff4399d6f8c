# The source packages whose code a static link copies into the program, asked
# of dpkg for the very library files the compiler links, at the versions of
# the system that builds it. A package built from a wanted source names
# itself; one built from another source (a cross toolchain's
# libc6-dev-arm64-cross, MinGW's gcc-mingw-w64) names the sources it was made
# from in its own Built-Using field.
#
#   usbio2LinkedSources(VAR WANTED-REGEX LIBRARY...)
# sets VAR to "name (= version), ..." for each source whose name matches
# WANTED-REGEX, sorted, or to nothing, with a warning, where dpkg does not
# know a file (a build outside Debian).
function(usbio2LinkedSources var wanted)
  set(sources "")
  foreach(library IN LISTS ARGN)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH "${path}" path)
    execute_process(COMMAND dpkg-query --search ${path}
                    OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^ ,]+): /")
      message(WARNING "dpkg does not know ${path}: the sources linked in cannot be named")
      set(${var} "" PARENT_SCOPE)
      return()
    endif()
    execute_process(COMMAND dpkg-query --show
                            "--showformat=\${source:Package} (= \${source:Version}), \${Built-Using}"
                            ${CMAKE_MATCH_1}
                    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[a-z0-9.+-]+ \\(= [^)]+\\)" named "${fields}")
    foreach(source IN LISTS named)
      if(source MATCHES "^(${wanted}) ")
        list(APPEND sources "${source}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES sources)
  list(SORT sources)
  list(JOIN sources ", " sources)
  set(${var} "${sources}" PARENT_SCOPE)
endfunction()
