# 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUILLO_MINGW_TRIPLET x86_64-w64-mingw32)
# Processor name that Windows manifests use for this architecture.
set(QUILLO_MANIFEST_ARCHITECTURE amd64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
