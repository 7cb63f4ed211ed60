# Windows x86 with MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ORVANTO_MINGW_TRIPLE i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")

# SSE maths as on x86-64 (x87 gives other results), a realigned stack for callers that
# keep only 4-byte alignment, and undecorated stdcall exports ("GetPluginFactory").
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_SHARED_LINKER_FLAGS_INIT} -Wl,--kill-at")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_MODULE_LINKER_FLAGS_INIT} -Wl,--kill-at")
