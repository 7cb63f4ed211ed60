# The user manual: docs/manual/orvanto6-manual.md with its style sheet and pictures, turned
# into a PDF at build time (pandoc writes one self-contained HTML page, weasyprint lays it
# out in pages), and carried in every VST3 bundle's Contents/Resources under the manual's
# file name, where the plug-in looks for it when none is installed. A cross build takes the
# native tree's PDF (ORVANTO_MANUAL_PDF, which scripts/build-windows passes), as it takes
# the skin generator.
include_guard(GLOBAL)

set(ORVANTO_MANUAL_NAME "Vantor Suite 6 Manual.pdf")
set(ORVANTO_MANUAL_SOURCE_DIR "${CMAKE_SOURCE_DIR}/docs/manual")

if(CMAKE_CROSSCOMPILING)
    if(NOT ORVANTO_MANUAL_PDF OR NOT EXISTS "${ORVANTO_MANUAL_PDF}")
        message(FATAL_ERROR "A cross build needs ORVANTO_MANUAL_PDF, the native tree's manual "
            "(scripts/build-windows passes it)")
    endif()
    set(ORVANTO_MANUAL_OUTPUT "${ORVANTO_MANUAL_PDF}")
    add_custom_target(orvanto_manual)
else()
    find_program(ORVANTO_PANDOC pandoc)
    find_program(ORVANTO_WEASYPRINT weasyprint)
    if(NOT ORVANTO_PANDOC OR NOT ORVANTO_WEASYPRINT)
        message(FATAL_ERROR "The user manual needs pandoc and weasyprint: install them (scripts/setup)")
    endif()
    set(ORVANTO_MANUAL_OUTPUT "${CMAKE_BINARY_DIR}/manual/${ORVANTO_MANUAL_NAME}")
    set(html "${CMAKE_BINARY_DIR}/manual/orvanto6-manual.html")
    file(GLOB manual_pictures CONFIGURE_DEPENDS "${ORVANTO_MANUAL_SOURCE_DIR}/images/*.png")
    # The README's 200 % picture, which the manual shows too.
    list(APPEND manual_pictures "${CMAKE_SOURCE_DIR}/docs/orvanto6-window@2x.png")
    add_custom_command(OUTPUT "${ORVANTO_MANUAL_OUTPUT}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/manual"
        # Pictures and style sheet go into the page itself, so the layout step reads no
        # other file.
        COMMAND "${ORVANTO_PANDOC}" "${ORVANTO_MANUAL_SOURCE_DIR}/orvanto6-manual.md"
            --from markdown-smart --to html5 --standalone --self-contained --toc --toc-depth=2
            --resource-path "${ORVANTO_MANUAL_SOURCE_DIR}" --css "${ORVANTO_MANUAL_SOURCE_DIR}/manual.css"
            --output "${html}"
        COMMAND "${ORVANTO_WEASYPRINT}" --quiet "${html}" "${ORVANTO_MANUAL_OUTPUT}"
        DEPENDS "${ORVANTO_MANUAL_SOURCE_DIR}/orvanto6-manual.md" "${ORVANTO_MANUAL_SOURCE_DIR}/manual.css"
            ${manual_pictures}
        COMMENT "Building the user manual (${ORVANTO_MANUAL_NAME})"
        VERBATIM)
    add_custom_target(orvanto_manual ALL DEPENDS "${ORVANTO_MANUAL_OUTPUT}")
    # Where the cross builds find the manual.
    file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/manual/manual-path.txt" CONTENT "${ORVANTO_MANUAL_OUTPUT}")
endif()

# The tests look at the manual from other folders, where this file has already been read.
set(ORVANTO_MANUAL_OUTPUT "${ORVANTO_MANUAL_OUTPUT}" CACHE INTERNAL "the PDF that every bundle carries")

# Copies the manual into the bundle of a VST3 plug-in target, after the target is built and
# whenever the manual changes.
function(orvanto_bundle_manual plugin_target)
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${plugin_target}_manual.stamp")
    set(resources "$<TARGET_FILE_DIR:${plugin_target}>/../Resources")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${resources}"
        COMMAND "${CMAKE_COMMAND}" -E copy "${ORVANTO_MANUAL_OUTPUT}" "${resources}/${ORVANTO_MANUAL_NAME}"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS "${ORVANTO_MANUAL_OUTPUT}" ${plugin_target}
        COMMENT "Copying the user manual into the ${plugin_target} bundle"
        VERBATIM)
    add_custom_target(${plugin_target}_manual ALL DEPENDS "${stamp}")
    add_dependencies(${plugin_target}_manual orvanto_manual)
endfunction()
