# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS): makes
# each package again with every time stamp at CPACK_USBIO2_SOURCE_DATE_EPOCH,
# the time of the last commit, so two builds of one commit are byte-identical.
# CPack itself stamps directories, control files and archive headers with the
# time of the build.
#   .deb: unpacked and built again by dpkg-deb, which takes its archive
#         headers' times from SOURCE_DATE_EPOCH, with root as owner (and
#         the Built-Using field, CPACK_USBIO2_BUILT_USING, put in);
#   .zip: strip-nondeterminism sets every member's times.
set(epoch ${CPACK_USBIO2_SOURCE_DATE_EPOCH})
set(ENV{SOURCE_DATE_EPOCH} ${epoch})

# Sets VAR to PROGRAM's path, or to a false value, with a warning that
# PACKAGE keeps the time stamps of this build.
function(usbio2FindTool var program package)
  find_program(${var} ${program})
  if(NOT ${var})
    message(WARNING "no ${program}: ${package} keeps the time stamps of this build")
  endif()
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    usbio2FindTool(USBIO2_DPKG_DEB dpkg-deb ${package})
    if(NOT USBIO2_DPKG_DEB)
      continue()
    endif()
    set(tree ${CPACK_TOPLEVEL_DIRECTORY}/reproducible-deb)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND ${USBIO2_DPKG_DEB} --raw-extract ${package} ${tree}
                    COMMAND_ERROR_IS_FATAL ANY)
    # CPack has no variable for Built-Using: the field goes in here, before
    # the description, as Debian's own tools place it.
    if(CPACK_USBIO2_BUILT_USING)
      file(READ ${tree}/DEBIAN/control control)
      string(REPLACE "\nDescription:" "\nBuilt-Using: ${CPACK_USBIO2_BUILT_USING}\nDescription:"
                     control "${control}")
      file(WRITE ${tree}/DEBIAN/control "${control}")
    endif()
    execute_process(COMMAND find ${tree} -exec touch --no-dereference --date=@${epoch} {} +
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${USBIO2_DPKG_DEB} --root-owner-group -Zxz --build ${tree} ${package}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
  elseif(package MATCHES "\\.zip$")
    usbio2FindTool(USBIO2_STRIP_NONDETERMINISM strip-nondeterminism ${package})
    if(NOT USBIO2_STRIP_NONDETERMINISM)
      continue()
    endif()
    execute_process(COMMAND ${USBIO2_STRIP_NONDETERMINISM} --type zip --timestamp ${epoch} ${package}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
