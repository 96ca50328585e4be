# The packages that `cpack`, run in the build folder after the build, writes there:
#   quillo_VERSION_ARCH.deb                the Linux programs, installed under /usr
#   quillo-VERSION-windows-x86_64.zip      the 64-bit Windows programs (build/windows-x86_64)
#   quillo-VERSION-windows-i686.zip        the 32-bit Windows programs (build/windows-i686)
# The .deb takes this build's own install rules (cmake/Install.cmake). Each archive takes the
# install rules of its Windows build, as a component of its own that `cmake --install` leaves
# out; cmake/PackagingGenerators.cmake gives each generator its components.

set(CPACK_PACKAGE_NAME quillo)
set(CPACK_PACKAGE_VENDOR quillo)
set(CPACK_PACKAGE_CONTACT "${QUILLO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-pass cross assembler for the Zilog Z80")
set(CPACK_PACKAGE_DESCRIPTION
"quillo assembles a Z80 program written in its own compact dialect into
a cassette image and a plain-text report with the label table and the
listing.

quillo-run is the command to use from a terminal, an editor or an IDE:
it assembles one source file and prints a readable account of the run,
each error in the form FILE:LINE:COLUMN that editors understand. The
assembler itself, quillo, prints nothing and is started by other
programs. quillo-lsp is the language server for editors.

quillo-test runs unit tests of Z80 routines, written in comments of the
source, on an emulated Z80, with cycle budgets, JUnit XML and lcov
coverage.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingGenerators.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (package dpkg-dev) reads the libraries the programs link, the C and C++
# libraries only, with the versions they need; without it the names alone are given.
find_program(QUILLO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUILLO_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    message(STATUS "No dpkg-shlibdeps (dpkg-dev): the .deb depends on libc6, libgcc-s1 and libstdc++6 without versions")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

set(CPACK_GENERATOR DEB)
set(QUILLO_WINDOWS_PACKAGES)
foreach(architecture IN ITEMS x86_64 i686)
    set(build ${QUILLO_WINDOWS_${architecture}_DIR})
    if(NOT build)
        continue()
    endif()
    set(component windows_${architecture})
    list(APPEND QUILLO_WINDOWS_PACKAGES ${component})
    set(name ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-${architecture})
    string(TOUPPER ${component} upper)
    set(CPACK_ARCHIVE_${upper}_FILE_NAME ${name})
    # One folder named like the archive holds everything, stripped by the cross tool chain's
    # own strip.
    install(CODE "
        execute_process(COMMAND \"${CMAKE_COMMAND}\" --install \"${build}\" --strip
                                --prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${name}\"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR \"The Windows build in ${build} could not be installed: build it first\")
        endif()"
        COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
if(QUILLO_WINDOWS_PACKAGES)
    list(APPEND CPACK_GENERATOR ZIP)
endif()
set(CPACK_QUILLO_WINDOWS_COMPONENTS ${QUILLO_WINDOWS_PACKAGES})
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)

include(CPack)
