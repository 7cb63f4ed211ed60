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
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)
# GCC 12 warns falsely inside JUCE's ListenerList.
target_compile_options(orvanto_juce_options INTERFACE -Wno-dangling-pointer)

# A plain static library that compiles its own copy of the given JUCE modules (for tests
# and tools that create our JUCE objects directly). Its users get the modules' headers and
# definitions, but not the module sources a second time.
function(orvanto_juce_static_library target)
    cmake_parse_arguments(ARG "" "" "MODULES" ${ARGN})
    foreach(module IN LISTS ARG_MODULES)
        target_link_libraries(${target} PRIVATE juce::${module})
        target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    target_link_libraries(${target} PUBLIC orvanto_juce_options)
    # JUCE's app and plug-in targets link Debian's image libraries themselves; a plain
    # library must.
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(${target} PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
    target_compile_features(${target} PUBLIC cxx_std_17)
endfunction()
