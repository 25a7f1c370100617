# Modules of the framework whose code the plug-in needs mended are compiled from a copy of the
# system's (the one in JUCE_MODULES_DIR) with a patch from patches/ applied (see docs/packaging.md).
# The copy is made afresh whenever the content of the patch or of the module changes, and a patch that
# no longer applies exactly, or is already there, fails the build.
#
#   gyrafield_use_patched_juce_module(<module> <patch> <module target>...)
#
# Each <module target> is a target of the framework's that hands sources of <module> to whatever links
# it: from then on they hand out the copy's. The copies' folder goes in front of the include path of
# every target made after the call, in the calling folder and those below it, so that none of them sees
# the system's headers of a patched module: call it before making any target that includes the module,
# and name every target of the module that one of them links.
function(gyrafield_use_patched_juce_module module patch_name)
    find_program(PATCH_PROGRAM patch REQUIRED)

    set(original "${JUCE_MODULES_DIR}/${module}")
    set(copies "${CMAKE_BINARY_DIR}/juce_patched")
    set(copy "${copies}/${module}")
    get_filename_component(patch "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../patches/${patch_name}" ABSOLUTE)
    set(stamp "${copies}/${module}.sha256")

    # dpkg gives a module's files the package's own dates, older than a build made before an upgrade:
    # the copy follows their content. Every build hashes them, and the stamp is rewritten only when
    # that changes, so an unchanged module patches and compiles nothing again.
    add_custom_target(${module}_patch_stamp
        COMMAND "${CMAKE_COMMAND}" "-DSTAMP=${stamp}" "-DINPUTS=${original};${patch}"
                -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ContentStamp.cmake"
        BYPRODUCTS "${stamp}"
        COMMENT "Hashing the framework's ${module} module and its patch"
        VERBATIM)

    # Every source of the module that the targets hand out is taken from the copy.
    foreach(module_target IN LISTS ARGN)
        get_target_property(sources ${module_target} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE "^${original}/" "${copy}/" OUTPUT_VARIABLE patched_sources)

        if(patched_sources STREQUAL sources)
            message(FATAL_ERROR "${module_target} no longer compiles anything of ${original}: "
                                "cmake/PatchedJuceModule.cmake must learn where the framework takes it from")
        endif()

        set_property(TARGET ${module_target} PROPERTY INTERFACE_SOURCES ${patched_sources})
        add_dependencies(${module_target} ${module}_patched)
    endforeach()

    # Every file of the copy is an output of the step that makes it, headers included: the build tool
    # then knows, before the step runs, that whatever includes one of them is compiled again when it
    # does, in the same build. The copy's files are dated when they are copied, never with the module's
    # older dates, so they are newer than anything built from the copy before. The list follows the
    # module's files as a package upgrade changes them.
    file(GLOB_RECURSE module_files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${original}" "${original}/*")
    list(TRANSFORM module_files PREPEND "${copy}/" OUTPUT_VARIABLE copied_files)

    # Patched under another name and renamed when done, so a failed run leaves no copy that looks built.
    add_custom_command(
        OUTPUT ${copied_files}
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${copy}" "${copy}.partial"
        COMMAND "${CMAKE_COMMAND}" -E copy_directory "${original}" "${copy}.partial"
        COMMAND "${PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch -p2
                -d "${copy}.partial" -i "${patch}"
        COMMAND "${CMAKE_COMMAND}" -E rename "${copy}.partial" "${copy}"
        DEPENDS "${stamp}"
        COMMENT "Patching a copy of the framework's ${module} module"
        VERBATIM)
    add_custom_target(${module}_patched DEPENDS ${copied_files})
    add_dependencies(${module}_patched ${module}_patch_stamp)

    # The module's files include each other both by relative path and through the include path: both
    # must find the copy's, or a class would be seen with two layouts.
    include_directories(BEFORE "${copies}")
endfunction()
