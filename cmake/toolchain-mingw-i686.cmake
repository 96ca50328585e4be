# 32-bit x86 Windows with Debian's mingw-w64 (g++-mingw-w64-i686).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUILLO_MINGW_TRIPLET i686-w64-mingw32)
# Processor name that Windows manifests use for this architecture.
set(QUILLO_MANIFEST_ARCHITECTURE x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
