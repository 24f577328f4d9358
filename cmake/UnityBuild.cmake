# Every library and program of ours compiles its files a few at a time, as one file (a unity
# build): most of a file's compile time goes to the headers it shares with its neighbours, and
# a fresh build takes about two thirds of the time it took file by file. So the helpers in one
# file's anonymous namespace must not share a name with a neighbour's: what two files both need
# belongs in a header of their layer. A file that cannot be combined says
# SKIP_UNITY_BUILD_INCLUSION; one with definitions or options of its own is left alone anyway.
# Eight files a batch (CMake's default) keeps both cores busy and a one-file change quick to
# rebuild; a target may set a batch size of its own.

# grubble_unity_build_in(dir): every library and program of ours under `dir`.
function(grubble_unity_build_in dir)
    grubble_own_targets(${dir} targets)
    foreach(target IN LISTS targets)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
    endforeach()
endfunction()
