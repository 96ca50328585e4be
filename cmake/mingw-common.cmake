# Shared part of the mingw-w64 tool-chain files. The including file sets
# QUILLO_MINGW_TRIPLET and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QUILLO_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLO_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${QUILLO_MINGW_TRIPLET}-windres)

# Libraries and headers come from the cross sysroot only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every Windows program is linked statically: a plain Windows machine (or a wine
# prefix) has no libgcc, libstdc++ or libwinpthread DLLs to load.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
