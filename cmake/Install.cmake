# What `cmake --install` puts where. Included by the top-level CMakeLists.txt once every
# program target is defined.
#
# Linux and other POSIX systems, under the prefix:
#   lib/quillo/             quillo, quillo-run, quillo-lsp and quillo-test together: quillo
#                           resolves relative names from its own folder, and quillo-run finds
#                           its folder through /proc/self/exe
#   lib/quillo/examples     a relative link to share/doc/quillo/examples
#   bin/                    quillo-run, quillo-lsp and quillo-test, relative links into lib/quillo/
#   share/man/man1/         the manual pages, compressed
#   share/doc/quillo/       README.md, CHANGELOG.md, the copyright file, Debian's changelog
#                           of the package and the examples
#   share/lintian/overrides/quillo  what lintian need not warn of in the package
# Windows: everything in the one folder of the archive, the examples in examples\, the
# licence in COPYING.
#
# quillo takes a relative INCBIN name from its own folder, so the examples stand beside the
# programs in every layout: examples/sprites.asm reads "examples/ship.bin" from the build
# tree's bin/, from lib/quillo/ and from the Windows folder alike.
include(GNUInstallDirs)

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/examples ${CMAKE_BINARY_DIR}/bin/examples SYMBOLIC)

# The copyright file, machine-readable as Debian reads it.
configure_file(${PROJECT_SOURCE_DIR}/docs/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)

# Installing and packing take what the build made: `make install` and cpack do not build
# everything again first, which with the Windows builds takes seconds even when nothing changed.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(QUILLO_INSTALL_PROGRAM_DIR lib/quillo CACHE STRING
    "Folder under the prefix that holds quillo and the programs that stand beside it")

set(QUILLO_INSTALLED_PROGRAMS quillo quillo-run)
# quillo-test exists where z80ex does: not on Windows.
foreach(program IN ITEMS quillo-lsp quillo-test)
    if(TARGET ${program})
        list(APPEND QUILLO_INSTALLED_PROGRAMS ${program})
    endif()
endforeach()
# The commands people type; quillo itself is started by programs that know its folder.
set(QUILLO_COMMANDS ${QUILLO_INSTALLED_PROGRAMS})
list(REMOVE_ITEM QUILLO_COMMANDS quillo)

# Only the example sources and their data: a run in the source tree leaves images and
# reports beside them.
set(QUILLO_EXAMPLE_PATTERNS PATTERN "*.asm" PATTERN "*.inc" PATTERN "*.bin")

if(WIN32)
    install(TARGETS ${QUILLO_INSTALLED_PROGRAMS} RUNTIME DESTINATION .)
    if(TARGET uninstall)
        install(TARGETS uninstall RUNTIME DESTINATION .)
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/COPYING
                  ${CMAKE_BINARY_DIR}/copyright DESTINATION .)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples
        FILES_MATCHING ${QUILLO_EXAMPLE_PATTERNS})
    return()
endif()

install(TARGETS ${QUILLO_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${QUILLO_INSTALL_PROGRAM_DIR})

# Relative links, made in the build tree and installed as links, so that the installed tree
# can be moved as a whole.
file(RELATIVE_PATH QUILLO_BIN_TO_PROGRAMS
    /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${QUILLO_INSTALL_PROGRAM_DIR})
set(QUILLO_COMMAND_LINKS_DIR ${CMAKE_BINARY_DIR}/install-links)
file(REMOVE_RECURSE ${QUILLO_COMMAND_LINKS_DIR})
file(MAKE_DIRECTORY ${QUILLO_COMMAND_LINKS_DIR})
foreach(command IN LISTS QUILLO_COMMANDS)
    file(CREATE_LINK ${QUILLO_BIN_TO_PROGRAMS}/${command} ${QUILLO_COMMAND_LINKS_DIR}/${command} SYMBOLIC)
    install(FILES ${QUILLO_COMMAND_LINKS_DIR}/${command} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
file(RELATIVE_PATH QUILLO_PROGRAMS_TO_EXAMPLES
    /prefix/${QUILLO_INSTALL_PROGRAM_DIR} /prefix/${CMAKE_INSTALL_DOCDIR}/examples)
file(MAKE_DIRECTORY ${QUILLO_COMMAND_LINKS_DIR}/programs)
file(CREATE_LINK ${QUILLO_PROGRAMS_TO_EXAMPLES} ${QUILLO_COMMAND_LINKS_DIR}/programs/examples SYMBOLIC)
install(FILES ${QUILLO_COMMAND_LINKS_DIR}/programs/examples DESTINATION ${QUILLO_INSTALL_PROGRAM_DIR})

# Manual pages, with the version filled in and compressed as Debian installs them; man reads
# them either way.
set(QUILLO_MAN_PAGES quillo quillo-run)
# The glob makes the build configure again when a page is added.
file(GLOB QUILLO_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.1.in)
foreach(program IN ITEMS quillo-lsp quillo-test)
    if(NOT TARGET ${program})
        continue()
    endif()
    if(${PROJECT_SOURCE_DIR}/docs/man/${program}.1.in IN_LIST QUILLO_MAN_SOURCES)
        list(APPEND QUILLO_MAN_PAGES ${program})
    else()
        message(WARNING "${program} has no manual page: write docs/man/${program}.1.in")
    endif()
endforeach()
find_program(QUILLO_GZIP gzip)
set(QUILLO_MAN_FILES)
foreach(page IN LISTS QUILLO_MAN_PAGES)
    set(page_file ${CMAKE_BINARY_DIR}/man/${page}.1)
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in ${page_file} @ONLY)
    if(QUILLO_GZIP)
        add_custom_command(OUTPUT ${page_file}.gz
            COMMAND ${QUILLO_GZIP} -9nkf ${page_file}
            DEPENDS ${page_file} VERBATIM)
        list(APPEND QUILLO_MAN_FILES ${page_file}.gz)
    else()
        list(APPEND QUILLO_MAN_FILES ${page_file})
    endif()
endforeach()
add_custom_target(quillo_man_pages ALL DEPENDS ${QUILLO_MAN_FILES})
install(FILES ${QUILLO_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian's changelog of the package, which names the version and points at CHANGELOG.md. It
# is dated the day the build is configured, or the day of SOURCE_DATE_EPOCH when that is set.
string(TIMESTAMP QUILLO_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/docs/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
set(QUILLO_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog)
if(QUILLO_GZIP)
    add_custom_command(OUTPUT ${QUILLO_CHANGELOG}.gz
        COMMAND ${QUILLO_GZIP} -9nkf ${QUILLO_CHANGELOG}
        DEPENDS ${QUILLO_CHANGELOG} VERBATIM)
    set(QUILLO_CHANGELOG ${QUILLO_CHANGELOG}.gz)
endif()
add_custom_target(quillo_changelog ALL DEPENDS ${QUILLO_CHANGELOG})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_BINARY_DIR}/copyright
              ${QUILLO_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What lintian would otherwise warn of in the package (installed under /usr): the statically
# linked programs, in the folder that holds them.
configure_file(${PROJECT_SOURCE_DIR}/docs/lintian-overrides.in ${CMAKE_BINARY_DIR}/lintian/quillo @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/lintian/quillo DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
    FILES_MATCHING ${QUILLO_EXAMPLE_PATTERNS})
