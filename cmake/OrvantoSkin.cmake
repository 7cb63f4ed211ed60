# The editor's skin: tools/skin draws it at build time into ORVANTO_SKIN_OUTPUT_DIR, and
# every VST3 bundle carries a copy in Contents/Resources/gui. A cross build can't run its
# own programs, so it runs the native tree's generator (ORVANTO_SKIN_GENERATOR, which
# scripts/build-windows passes).
set(ORVANTO_SKIN_OUTPUT_DIR "${CMAKE_BINARY_DIR}/skin/gui")
set(ORVANTO_SKIN_STAMP "${CMAKE_BINARY_DIR}/skin/skin.stamp")

# Copies the generated skin into the bundle of a VST3 plug-in target, after the target is
# built and whenever the skin changes.
function(orvanto_bundle_skin plugin_target)
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${plugin_target}_skin.stamp")
    set(gui "$<TARGET_FILE_DIR:${plugin_target}>/../Resources/gui")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${gui}"
        COMMAND "${CMAKE_COMMAND}" -E copy_directory "${ORVANTO_SKIN_OUTPUT_DIR}" "${gui}"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS "${ORVANTO_SKIN_STAMP}" ${plugin_target}
        COMMENT "Copying the skin into the ${plugin_target} bundle"
        VERBATIM)
    add_custom_target(${plugin_target}_skin ALL DEPENDS "${stamp}")
    add_dependencies(${plugin_target}_skin orvanto_skin_images)
endfunction()
