# Cross-compiling for Windows with MinGW-w64, posix thread model (JUCE needs std::thread
# and std::mutex). Everything is linked statically, so the plug-in needs no MinGW DLL.
# Included by the per-architecture toolchain files after they set ORVANTO_MINGW_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ORVANTO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANTO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANTO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVANTO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ORVANTO_MINGW_STATIC "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${ORVANTO_MINGW_STATIC}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${ORVANTO_MINGW_STATIC}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${ORVANTO_MINGW_STATIC}")
