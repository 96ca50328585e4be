# Checks that the manifest built into a Windows program names the program's own
# architecture: a 64-bit program must say "amd64" and a 32-bit one "x86", which
# Windows enforces (a side-by-side error at start) and wine does not.
#
# Included from a CMakeLists.txt it defines quillo_check_manifest_architecture(TARGET),
# which adds a check to the build that runs whenever the program is linked again.
# Run as a script it does the check:
#   cmake -DOBJDUMP=... -DPROGRAM=... [-DSTAMP=...] -P ManifestArchitecture.cmake

if(CMAKE_SCRIPT_MODE_FILE)
    execute_process(COMMAND ${OBJDUMP} -f ${PROGRAM}
        OUTPUT_VARIABLE header RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -f ${PROGRAM} failed")
    endif()
    if(header MATCHES "file format pei-x86-64")
        set(expected amd64)
    elseif(header MATCHES "file format pei-i386")
        set(expected x86)
    else()
        message(FATAL_ERROR "${PROGRAM}: not a Windows x86 or x86-64 program:\n${header}")
    endif()

    # The manifest is stored as plain text in the resources; its first assemblyIdentity
    # is the program's own (the dependencies come after it).
    file(STRINGS ${PROGRAM} identities REGEX "<assemblyIdentity")
    list(LENGTH identities count)
    if(count EQUAL 0)
        message(FATAL_ERROR "${PROGRAM}: no manifest in the program")
    endif()
    list(GET identities 0 own)
    if(NOT own MATCHES "processorArchitecture=\"([^\"]*)\"")
        message(FATAL_ERROR "${PROGRAM}: the manifest names no processorArchitecture")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL expected)
        message(FATAL_ERROR "${PROGRAM}: the manifest says processorArchitecture=\"${CMAKE_MATCH_1}\", "
                            "the program is ${expected}")
    endif()
    if(STAMP)
        file(TOUCH ${STAMP})
    endif()
    return()
endif()

function(quillo_check_manifest_architecture target)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest-checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}>
                -DSTAMP=${stamp} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
        DEPENDS ${target}
        COMMENT "Checking the manifest architecture of ${target}"
        VERBATIM)
    add_custom_target(${target}_manifest_check ALL DEPENDS ${stamp})
endfunction()
