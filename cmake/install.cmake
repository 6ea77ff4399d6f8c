# Install rules and the packages made from them: a .deb on Linux, a zip on
# Windows. Included once, at the end of the top CMakeLists.txt.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME usbio2-write)
set(CPACK_PACKAGE_VENDOR "usbio2-write maintainers")
set(CPACK_PACKAGE_CONTACT "usbio2-write maintainers <maintainers@users.noreply.c-seed-6356d12f.example>")

# Every time stamp in a package is the time of the last commit, so two builds
# of one commit give the same bytes and anyone can check a download against
# a build of their own. A release sets SOURCE_DATE_EPOCH; without it, git
# tells, and a tree outside git takes the time of the build.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(usbio2SourceDateEpoch $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE usbio2SourceDateEpoch
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
  endif()
  if(NOT usbio2SourceDateEpoch MATCHES "^[0-9]+$")
    string(TIMESTAMP usbio2SourceDateEpoch "%s" UTC)
  endif()
endif()
set(CPACK_USBIO2_SOURCE_DATE_EPOCH ${usbio2SourceDateEpoch})
# Written only when it changes, so a new commit remakes what carries its date.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/source-date-epoch
     CONTENT "${usbio2SourceDateEpoch}\n")

if(WIN32)
  # Windows users unpack the zip and run the program where it lies.
  install(TARGETS usbio2-write RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  if(MINGW)
    # The static program carries parts of MinGW-w64's runtime, winpthreads
    # and GCC's runtime: the zip names them, with their licences' texts
    # (taken from this Debian system) and where their source is.
    include(${PROJECT_SOURCE_DIR}/cmake/built-using.cmake)
    usbio2LinkedSources(usbio2WindowsSources "mingw-w64|gcc-mingw-w64|gcc-[0-9]+"
                        libmingwex.a libwinpthread.a libstdc++.a libgcc.a)
    set(usbio2NoticeTexts ${PROJECT_SOURCE_DIR}/packaging/notices/gcc-runtime-library-exception-3.1
        /usr/share/common-licenses/GPL-3 /usr/share/doc/mingw-w64-common/copyright)
    foreach(text IN LISTS usbio2NoticeTexts)
      if(NOT EXISTS ${text})
        message(FATAL_ERROR "${text} is missing: the zip's THIRD-PARTY-NOTICES.txt needs it")
      endif()
    endforeach()
    list(GET usbio2NoticeTexts 0 text)
    file(READ ${text} usbio2GccException)
    list(GET usbio2NoticeTexts 1 text)
    file(READ ${text} usbio2Gpl3)
    list(GET usbio2NoticeTexts 2 text)
    file(READ ${text} usbio2MingwCopyright)
    configure_file(packaging/notices/windows-third-party-notices.in
                   ${PROJECT_BINARY_DIR}/packaging/THIRD-PARTY-NOTICES.txt @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${usbio2NoticeTexts})
    install(FILES ${PROJECT_BINARY_DIR}/packaging/THIRD-PARTY-NOTICES.txt DESTINATION .)
  endif()
else()
  install(TARGETS usbio2-write RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # Debian's copyright file in its machine-readable format, the licence text
  # taken from LICENSE: each line indented by one space, an empty line as " .".
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE usbio2License)
  string(REGEX REPLACE "^.*\n\n(Permission is hereby granted)" "\\1" usbio2License "${usbio2License}")
  string(REGEX REPLACE "\n+$" "" usbio2License "${usbio2License}")
  string(REPLACE "\n\n" "\n.\n" usbio2License "${usbio2License}")
  string(REPLACE "\n" "\n " usbio2License " ${usbio2License}")
  # A static program carries parts of the GNU C library and of GCC's runtime
  # as well: the file names them, their licences and where their source is.
  set(usbio2EmbeddedNotices "")
  if(USBIO2_STATIC)
    file(READ ${PROJECT_SOURCE_DIR}/packaging/notices/gcc-runtime-library-exception-3.1
         usbio2GccException)
    string(REGEX REPLACE "\n+$" "" usbio2GccException "${usbio2GccException}")
    string(REPLACE "\n\n" "\n.\n" usbio2GccException "${usbio2GccException}")
    string(REPLACE "\n" "\n " usbio2GccException " ${usbio2GccException}")
    file(READ ${PROJECT_SOURCE_DIR}/packaging/notices/debian-copyright-embedded
         usbio2EmbeddedNotices)
    string(CONFIGURE "${usbio2EmbeddedNotices}" usbio2EmbeddedNotices @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/packaging/notices/gcc-runtime-library-exception-3.1
                 ${PROJECT_SOURCE_DIR}/packaging/notices/debian-copyright-embedded)
    # Debian asks a statically linked package to name the sources it was
    # built with; the packages are made again with the field put in
    # (cmake/reproducible-package.cmake).
    include(${PROJECT_SOURCE_DIR}/cmake/built-using.cmake)
    usbio2LinkedSources(CPACK_USBIO2_BUILT_USING "glibc|gcc-[0-9]+" libc.a libstdc++.a libgcc.a libgcc_eh.a)
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @CPACK_PACKAGE_NAME@
Upstream-Contact: @CPACK_PACKAGE_CONTACT@

Files: *
Copyright: 2026 @CPACK_PACKAGE_VENDOR@
License: Expat
@usbio2EmbeddedNotices@
License: Expat
@usbio2License@
]])
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # Debian wants man pages compressed with -9n: without name and time in the
  # header, the same page always gives the same package.
  set(usbio2ManPage ${PROJECT_SOURCE_DIR}/doc/usbio2-write.1)
  find_program(USBIO2_GZIP gzip)
  if(USBIO2_GZIP)
    set(usbio2ManPageGz ${PROJECT_BINARY_DIR}/man/usbio2-write.1.gz)
    add_custom_command(
      OUTPUT ${usbio2ManPageGz}
      COMMAND ${CMAKE_COMMAND} -E copy ${usbio2ManPage} ${PROJECT_BINARY_DIR}/man/usbio2-write.1
      COMMAND ${USBIO2_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/usbio2-write.1
      DEPENDS ${usbio2ManPage}
      VERBATIM)
    add_custom_target(usbio2-man-page ALL DEPENDS ${usbio2ManPageGz})
    install(FILES ${usbio2ManPageGz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

    # Debian's changelog, made from this version's entry in CHANGELOG.md and
    # dated by the last commit. A version without a Debian revision is a
    # native package, whose changelog is changelog.gz.
    set(usbio2Changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
    add_custom_command(
      OUTPUT ${usbio2Changelog}.gz
      COMMAND ${CMAKE_COMMAND} -DPACKAGE=${CPACK_PACKAGE_NAME}
              -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DVERSION=${PROJECT_VERSION}
              -DMAINTAINER=${CPACK_PACKAGE_CONTACT} -DEPOCH=${usbio2SourceDateEpoch}
              -DOUTPUT=${usbio2Changelog} -P ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake
      COMMAND ${USBIO2_GZIP} -9nf ${usbio2Changelog}
      DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake
              ${PROJECT_BINARY_DIR}/packaging/source-date-epoch
      VERBATIM)
    add_custom_target(usbio2-changelog ALL DEPENDS ${usbio2Changelog}.gz)
    install(FILES ${usbio2Changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    install(FILES ${usbio2ManPage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()

  # The static program is a deliberate choice; the file says why.
  install(FILES packaging/linux/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME})

  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # udev reads /usr/lib/udev/rules.d, /usr/local/lib/udev/rules.d and
    # /etc/udev/rules.d, so the rule works under /usr and /usr/local alike.
    set(USBIO2_UDEV_RULES_DIR "lib/udev/rules.d"
        CACHE STRING "Where the udev rule is installed, relative to the prefix unless absolute")
    install(FILES packaging/linux/60-usbio2.rules DESTINATION ${USBIO2_UDEV_RULES_DIR})

    # kmod reads /lib/modprobe.d (/usr/lib on Debian 12),
    # /usr/local/lib/modprobe.d and /etc/modprobe.d, but initramfs-tools
    # copies only /lib's and /etc's into the initramfs, from which PCs load
    # usbhid. The file spares every
    # open of a board usbhid's 50 ms wait; it takes effect the next time
    # usbhid is loaded.
    set(USBIO2_MODPROBE_DIR "lib/modprobe.d"
        CACHE STRING "Where the usbhid setting is installed, relative to the prefix unless absolute")
    install(FILES packaging/linux/usbio2-usbhid.conf DESTINATION ${USBIO2_MODPROBE_DIR})
  endif()
endif()

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sets the output ports of USB-IO2 boards")
# Debian shows the description as written: lines are kept short here.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "usbio2-write writes an 8-bit value to each of the two output ports of up to"
  "four USB-IO2 boards (USB HID devices, vendor 0x1352, product 0x0120 or"
  "0x0121), for example to switch relays from a script. Its exit code tells"
  "whether every board answered."
  ""
  "A udev rule gives the logged-in user and the plugdev group access to the"
  "boards.")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # A cross build names its target (the toolchain file sets this); CPack would
  # otherwise ask dpkg for the architecture of the machine building it.
  if(USBIO2_DEBIAN_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${USBIO2_DEBIAN_ARCHITECTURE})
  endif()
  # A static binary needs no library, so there is nothing for dpkg-shlibdeps
  # to find; a dynamically linked build has it name the libraries.
  if(USBIO2_STATIC)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  # triggers: initramfs-tools rebuilds the initramfs once dpkg is done, on
  # install and on removal, so the usbhid setting comes and goes with the
  # package where the initramfs loads usbhid.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      ${PROJECT_SOURCE_DIR}/packaging/linux/postinst ${PROJECT_SOURCE_DIR}/packaging/linux/triggers)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
endif()

# CPack stamps its archives with the time of the build; the packages are
# made again with every time stamp at the last commit's.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/reproducible-package.cmake)

include(CPack)
