# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS): makes
# each package again with every time stamp at CPACK_USBIO2_SOURCE_DATE_EPOCH,
# the time of the last commit, so two builds of one commit are byte-identical.
# CPack itself stamps directories, control files and archive headers with the
# time of the build.
#   .deb: unpacked and built again by dpkg-deb, which takes its archive
#         headers' times from SOURCE_DATE_EPOCH, with root as owner;
#   .zip: strip-nondeterminism sets every member's times.
set(epoch ${CPACK_USBIO2_SOURCE_DATE_EPOCH})
set(ENV{SOURCE_DATE_EPOCH} ${epoch})

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    find_program(USBIO2_DPKG_DEB dpkg-deb)
    if(NOT USBIO2_DPKG_DEB)
      message(WARNING "no dpkg-deb: ${package} keeps the time stamps of this build")
      continue()
    endif()
    set(tree ${CPACK_TOPLEVEL_DIRECTORY}/reproducible-deb)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND ${USBIO2_DPKG_DEB} --raw-extract ${package} ${tree}
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND find ${tree} -exec touch --no-dereference --date=@${epoch} {} +
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${USBIO2_DPKG_DEB} --root-owner-group -Zxz --build ${tree} ${package}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
  elseif(package MATCHES "\\.zip$")
    find_program(USBIO2_STRIP_NONDETERMINISM strip-nondeterminism)
    if(NOT USBIO2_STRIP_NONDETERMINISM)
      message(WARNING "no strip-nondeterminism: ${package} keeps the time stamps of this build")
      continue()
    endif()
    execute_process(COMMAND ${USBIO2_STRIP_NONDETERMINISM} --type zip --timestamp ${epoch} ${package}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
