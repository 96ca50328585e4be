# Windows builds of this same source tree, one per mingw-w64 tool chain, made by the
# normal build whenever the cross compiler is installed:
#   build/windows-x86_64  64-bit programs; the wine tests run these
#   build/windows-i686    32-bit x86 programs; the product build
# A cross build includes nothing of this file again, so it starts no further builds.
if(CMAKE_CROSSCOMPILING)
    return()
endif()

include(ExternalProject)

foreach(architecture IN ITEMS x86_64 i686)
    find_program(QUILLO_MINGW_${architecture}_CXX ${architecture}-w64-mingw32-g++)
    if(NOT QUILLO_MINGW_${architecture}_CXX)
        message(STATUS "No ${architecture}-w64-mingw32-g++: the windows-${architecture} build is skipped")
        set(QUILLO_WINDOWS_${architecture}_DIR "")
        continue()
    endif()

    set(QUILLO_WINDOWS_${architecture}_DIR ${CMAKE_BINARY_DIR}/windows-${architecture})
    ExternalProject_Add(windows-${architecture}
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${QUILLO_WINDOWS_${architecture}_DIR}
        PREFIX ${CMAKE_BINARY_DIR}/windows-builds
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-${architecture}.cmake
            -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
        # The sources are this tree, so only the inner build knows what changed.
        BUILD_ALWAYS TRUE
        INSTALL_COMMAND "")
endforeach()
