# Writes the SHA-256 of every file in INPUTS (files, and folders taken whole) to STAMP, in sha256sum's
# format, and leaves STAMP as it is while those are what it holds: what depends on STAMP follows the
# files' content rather than their dates.
#   cmake -DSTAMP=<file> "-DINPUTS=<file or folder>;..." -P ContentStamp.cmake
set(hashes "")

foreach(input IN LISTS INPUTS)
    if(IS_DIRECTORY "${input}")
        file(GLOB_RECURSE files LIST_DIRECTORIES false "${input}/*")
    else()
        set(files "${input}")
    endif()

    foreach(file IN LISTS files)
        file(SHA256 "${file}" hash)
        string(APPEND hashes "${hash}  ${file}\n")
    endforeach()
endforeach()

set(written "")

if(EXISTS "${STAMP}")
    file(READ "${STAMP}" written)
endif()

if(NOT hashes STREQUAL written)
    file(WRITE "${STAMP}" "${hashes}")
endif()
