# Warning set for our own targets. No -ffast-math/-Ofast anywhere: the NaN guards
# and the summation order of the DSP depend on strict IEEE arithmetic.
function(orvanto_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wformat=2 -Wno-format-nonliteral)
endfunction()
