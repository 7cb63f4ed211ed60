# Warning set for our own sources. No -ffast-math/-Ofast anywhere: the NaN guards and the
# summation order of the DSP depend on strict IEEE arithmetic.
set(ORVANTO_WARNING_FLAGS -Wall -Wextra -Wformat=2 -Wno-format-nonliteral)

# Every source of a target of ours.
function(orvanto_warnings target)
    target_compile_options(${target} PRIVATE ${ORVANTO_WARNING_FLAGS})
endfunction()

# Only the given sources of a target whose other sources are JUCE's own module sources
# (the apps that juce_add_console_app makes compile their modules beside our files).
function(orvanto_source_warnings target)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${ORVANTO_WARNING_FLAGS}")
endfunction()
