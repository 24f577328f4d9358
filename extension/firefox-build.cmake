# Derives the Firefox build of the extension from its one source (run with cmake -P):
#   cmake -DSOURCE_DIR=<extension/> -DOUTPUT_DIR=<unpacked copy> -DXPI=<package> -P firefox-build.cmake
# The files are the same as Chromium's; only the manifest differs, where the browsers disagree:
# Firefox wants its add-on id, runs the background as an event page rather than a service
# worker, and has no use for Chromium's key or minimum version.

foreach(variable SOURCE_DIR OUTPUT_DIR XPI)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "firefox-build.cmake needs -D${variable}=...")
    endif()
    get_filename_component(${variable} "${${variable}}" ABSOLUTE)
endforeach()

set(GECKO_ID "grubble@grubble.app")
# An ESR whose event pages load as ES modules ("type": "module"), which background.js needs.
set(GECKO_MIN_VERSION "128.0")
# The date every file in the package carries, whenever it was built. (The package is still not
# byte for byte the same each time: the zip writer also records each copy's access and change
# times, and its owner, which cmake -E tar cannot set.)
set(PACKAGE_TIME "2024-01-01 00:00:00")

# What ships: scripts, JSON and pictures, as in the Chromium copy; build files and the icon
# drawing script stay behind.
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/*.js" "${SOURCE_DIR}/*.json" "${SOURCE_DIR}/*.png")
list(REMOVE_ITEM files manifest.json)
list(SORT files)

file(READ "${SOURCE_DIR}/manifest.json" manifest)
string(JSON manifest REMOVE "${manifest}" key)
string(JSON manifest REMOVE "${manifest}" minimum_chrome_version)
string(JSON manifest SET "${manifest}" background [=[{"scripts": ["background.js"], "type": "module"}]=])
string(JSON manifest SET "${manifest}" browser_specific_settings
    "{\"gecko\": {\"id\": \"${GECKO_ID}\", \"strict_min_version\": \"${GECKO_MIN_VERSION}\"}}")

# Built afresh each time, so a file removed from the source does not linger.
file(REMOVE_RECURSE "${OUTPUT_DIR}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
foreach(file IN LISTS files)
    get_filename_component(folder ${file} DIRECTORY)
    file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${OUTPUT_DIR}/${folder}"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
file(WRITE "${OUTPUT_DIR}/manifest.json" "${manifest}\n")

# The package holds the same files with manifest.json at its root, first. Zip keeps dates in
# local time, so the clock is pinned to UTC for it.
set(ENV{TZ} UTC)
file(REMOVE "${XPI}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${XPI}" --format=zip "--mtime=${PACKAGE_TIME}" --
        manifest.json ${files}
    WORKING_DIRECTORY "${OUTPUT_DIR}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Could not pack ${XPI}")
endif()
