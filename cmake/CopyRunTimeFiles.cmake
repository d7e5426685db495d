# Copies the run-time files of SOURCE into DESTINATION, keeping the folders:
# every file below the given FOLDERS except the placeholders that keep empty
# folders in git (".keep"). Files already up to date are left alone. Run at
# build time:
#   cmake -DSOURCE=... -DDESTINATION=... -DFOLDERS="a;b" -P CopyRunTimeFiles.cmake
foreach(folder IN LISTS FOLDERS)
    file(MAKE_DIRECTORY "${DESTINATION}/${folder}")
    file(GLOB_RECURSE files RELATIVE "${SOURCE}" "${SOURCE}/${folder}/*")
    foreach(file IN LISTS files)
        get_filename_component(name "${file}" NAME)
        if(name STREQUAL ".keep")
            continue()
        endif()
        get_filename_component(directory "${DESTINATION}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${directory}")
        file(COPY_FILE "${SOURCE}/${file}" "${DESTINATION}/${file}" ONLY_IF_DIFFERENT)
    endforeach()
endforeach()
# What earlier builds copied but is no run-time file: it would be listed in
# the bundle's update manifest.
file(GLOB_RECURSE leftovers "${DESTINATION}/*.keep" "${DESTINATION}/.keep")
file(GLOB leftoverLists "${DESTINATION}/CMakeLists.txt")
if(leftovers OR leftoverLists)
    file(REMOVE ${leftovers} ${leftoverLists})
endif()
