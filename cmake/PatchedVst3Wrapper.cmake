# The bundle's VST3 wrapper is compiled from a copy of the system's juce_audio_plugin_client (the one
# in JUCE_MODULES_DIR) with patches/juce-vst3-private-data-trailer.patch applied (see
# docs/packaging.md). The copy is made afresh whenever the content of the patch or of the module
# changes, and a patch that no longer applies exactly, or is already there, fails the build.
function(gyrafield_use_patched_vst3_wrapper vst3_target)
    find_program(PATCH_PROGRAM patch REQUIRED)

    set(module "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(copies "${CMAKE_BINARY_DIR}/juce_patched")
    set(copy "${copies}/juce_audio_plugin_client")
    get_filename_component(patch "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../patches/juce-vst3-private-data-trailer.patch"
                           ABSOLUTE)
    set(stamp "${copies}/juce_audio_plugin_client.sha256")

    # dpkg gives a module's files the package's own dates, older than a build made before an upgrade:
    # the copy follows their content. Every build hashes them, and the stamp is rewritten only when
    # that changes, so an unchanged module patches and compiles nothing again.
    add_custom_target(juce_patched_stamp
        COMMAND "${CMAKE_COMMAND}" "-DSTAMP=${stamp}" "-DINPUTS=${module};${patch}"
                -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ContentStamp.cmake"
        BYPRODUCTS "${stamp}"
        COMMENT "Hashing the framework's VST3 client module and its patch"
        VERBATIM)

    # Patched under another name and renamed when done, so a failed run leaves no copy that looks built.
    add_custom_command(
        OUTPUT "${copy}/juce_audio_plugin_client_VST3.cpp"
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${copy}" "${copy}.partial"
        COMMAND "${CMAKE_COMMAND}" -E copy_directory "${module}" "${copy}.partial"
        COMMAND "${PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch -p2
                -d "${copy}.partial" -i "${patch}"
        COMMAND "${CMAKE_COMMAND}" -E rename "${copy}.partial" "${copy}"
        DEPENDS "${stamp}"
        COMMENT "Patching a copy of the framework's VST3 wrapper"
        VERBATIM)
    add_dependencies(${vst3_target} juce_patched_stamp)

    # The framework's VST3 client target hands its sources to the plug-in linking it: its wrapper
    # becomes the copy's.
    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND sources "${module}/juce_audio_plugin_client_VST3.cpp" wrapper_index)

    if(wrapper_index EQUAL -1)
        message(FATAL_ERROR "juce_audio_plugin_client_VST3 no longer compiles the wrapper in ${module}: "
                            "cmake/PatchedVst3Wrapper.cmake must learn where the framework takes it from")
    endif()

    list(REMOVE_AT sources ${wrapper_index})
    list(INSERT sources ${wrapper_index} "${copy}/juce_audio_plugin_client_VST3.cpp")
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${sources})

    # The wrapper includes the module's headers both by relative path and through the include path:
    # both must find the copy's, or the module's inline definitions would be seen twice.
    target_include_directories(${vst3_target} BEFORE PRIVATE "${copies}")
endfunction()
