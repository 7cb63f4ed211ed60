# Loads JUCE's modules for a MinGW-w64 cross build. Debian's JUCE config refuses 32-bit
# targets, so this does what the config does: import the host's juceaide, include JUCE's
# CMake helpers and add each module. Both architectures build from a copy of the modules in
# the build folder in which a few files are corrected (the list below); the installed files
# are never edited.
set(ORVANTO_JUCE_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5")
set(ORVANTO_JUCE_SOURCE_MODULES "/usr/share/juce/modules")

if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "/usr/lib/x86_64-linux-gnu/juce/juceaide")
endif()

# Each correction: a file, the exact text it must hold, and the text that replaces it.
#
# 1. JUCE 7.0.5's fallback UUID path for 32-bit MinGW does not compile; x86 takes the same
#    __mingw_uuidof path as x64 (for x64 the condition was false anyway).
set(com_file "juce_core/native/juce_win32_ComSmartPtr.h")
set(com_from "#if (JUCE_MINGW && JUCE_32BIT) || (! defined (_MSC_VER) && ! defined (__uuidof))")
set(com_to "#if (! defined (_MSC_VER) && ! defined (__uuidof))")
# 2. A window's repaints wait for a vertical-blank callback driven by
#    IDXGIOutput::WaitForVBlank. Where that wait fails (Wine answers E_NOTIMPL) the thread only
#    slept and retried, so a window painted once and never again. On a failed wait the
#    callback now comes at about 60 Hz; the wait stays the preferred clock.
set(vblank_file "juce_gui_basics/native/juce_win32_Windowing.cpp")
set(vblank_from "            if (output->WaitForVBlank() == S_OK)
                triggerAsyncUpdate();
            else
                Thread::sleep (1);")
set(vblank_to "            if (output->WaitForVBlank() == S_OK)
                triggerAsyncUpdate();
            else if (! wait (16) && ! threadShouldExit())
                triggerAsyncUpdate(); // no vertical blank here: repaint at about 60 Hz")

set(modules_dir "${CMAKE_BINARY_DIR}/juce-modules")
string(MD5 corrections_stamp "${com_from}${com_to}${vblank_from}${vblank_to}")
set(stamp_file "${modules_dir}/.orvanto-corrections")
set(stamp "")
if(EXISTS "${stamp_file}")
    file(READ "${stamp_file}" stamp)
endif()
if(NOT stamp STREQUAL corrections_stamp)
    # A symlinked copy, with each corrected file replaced by an edited real file.
    file(REMOVE_RECURSE "${modules_dir}")
    execute_process(COMMAND cp -rs "${ORVANTO_JUCE_SOURCE_MODULES}" "${modules_dir}" RESULT_VARIABLE copied)
    if(NOT copied EQUAL 0)
        message(FATAL_ERROR "could not copy JUCE's modules to ${modules_dir}")
    endif()
    foreach(pair com vblank)
        set(path "${${pair}_file}")
        file(READ "${ORVANTO_JUCE_SOURCE_MODULES}/${path}" text)
        string(REPLACE "${${pair}_from}" "${${pair}_to}" patched "${text}")
        if(patched STREQUAL text)
            message(FATAL_ERROR "JUCE's ${path} no longer has the text to correct")
        endif()
        file(REMOVE "${modules_dir}/${path}")
        file(WRITE "${modules_dir}/${path}" "${patched}")
    endforeach()
    file(WRITE "${stamp_file}" "${corrections_stamp}")
endif()

set(JUCE_MODULES_DIR "${modules_dir}" CACHE INTERNAL "The path to JUCE modules")
include("${ORVANTO_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${ORVANTO_JUCE_CMAKE_DIR}/JUCEUtils.cmake")

foreach(module IN ITEMS juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_plugin_client
                        juce_audio_processors juce_audio_utils juce_core juce_data_structures juce_events
                        juce_graphics juce_gui_basics juce_gui_extra)
    juce_add_module("${modules_dir}/${module}" ALIAS_NAMESPACE juce)
endforeach()

# Image and compression libraries: static builds from scripts/build-windows-deps and
# MinGW's zlib, linked by full path (link directories do not carry through JUCE's
# shared-code library).
set(ORVANTO_WINDEPS "${CMAKE_SOURCE_DIR}/build-windeps/${ORVANTO_MINGW_TRIPLE}" CACHE PATH "static png/jpeg for MinGW")
foreach(lib libpng16.a libjpeg.a)
    if(NOT EXISTS "${ORVANTO_WINDEPS}/lib/${lib}")
        message(FATAL_ERROR "${ORVANTO_WINDEPS}/lib/${lib} is missing: run scripts/build-windows-deps")
    endif()
endforeach()
add_library(orvanto_win_image_libs INTERFACE)
target_include_directories(orvanto_win_image_libs INTERFACE "${ORVANTO_WINDEPS}/include")
target_link_libraries(orvanto_win_image_libs INTERFACE
    "${ORVANTO_WINDEPS}/lib/libpng16.a" "${ORVANTO_WINDEPS}/lib/libjpeg.a" "/usr/${ORVANTO_MINGW_TRIPLE}/lib/libz.a")
target_link_libraries(juce_graphics INTERFACE orvanto_win_image_libs)
target_link_libraries(juce_core INTERFACE "/usr/${ORVANTO_MINGW_TRIPLE}/lib/libz.a")
