# JUCE: Debian's juce-modules-source (7.0.5) natively; for MinGW-w64 cross builds our own
# loader of the same modules. The config accepts only its exact version, so none is asked.
if(CMAKE_CROSSCOMPILING AND WIN32)
    include(OrvantoJuceCross)
else()
    find_package(JUCE CONFIG REQUIRED)
endif()

# Compile definitions every JUCE target of ours shares.
add_library(orvanto_juce_options INTERFACE)
target_compile_definitions(orvanto_juce_options INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)
# GCC 12 warns falsely inside JUCE's ListenerList.
target_compile_options(orvanto_juce_options INTERFACE -Wno-dangling-pointer)

# The JUCE modules our libraries use. They are compiled once per build, into the plug-in's
# shared code (plugin/, Orvanto6). Our libraries and tests link orvanto_juce: the modules'
# headers and definitions, and that compiled code.
set(ORVANTO_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_processors)
add_library(orvanto_juce INTERFACE)
foreach(module IN LISTS ORVANTO_JUCE_MODULES)
    target_include_directories(orvanto_juce INTERFACE $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(orvanto_juce INTERFACE $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
target_link_libraries(orvanto_juce INTERFACE orvanto_juce_options Orvanto6)
target_compile_features(orvanto_juce INTERFACE cxx_std_17)

# A static library of our JUCE code (processor, presets, editor): its sources compile once,
# with our warning set, against the modules' headers.
function(orvanto_juce_library target)
    add_library(${target} STATIC ${ARGN})
    target_link_libraries(${target} PUBLIC orvanto_juce)
    orvanto_warnings(${target})
endfunction()
