# grubble_warn_every_own_target(dir): links grubble_warnings (and grubble_layout, the include
# paths of layered includes) into every target that the folders
# under `dir` define, except those Qt generates beside ours (their names end in one of Qt's
# suffixes below). In a QML module's own target, the C++ that Qt compiles from its QML files is
# Qt's too; it shadows its own parameters, so only that code builds without -Wshadow.
set(GRUBBLE_QT_TARGET_SUFFIXES
    _qmlcache _qmltyperegistration _resources_[0-9]+ _other_files _tooling _copy_qml
    _copy_res plugin plugin_init _lupdate _lrelease _automoc_json_extraction _qmllint
    _qmllint_json _qmllint_module _qml_module _qmlimportscan _translations_qm
    _translations_plurals_lupdate)

function(grubble_is_qt_target name result)
    foreach(suffix IN LISTS GRUBBLE_QT_TARGET_SUFFIXES)
        if(name MATCHES "${suffix}$")
            set(${result} TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${result} FALSE PARENT_SCOPE)
endfunction()

# grubble_own_targets(dir result): the libraries and programs that the folders under `dir`
# define, without those Qt generates beside ours.
function(grubble_own_targets dir result)
    set(own "")
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        grubble_is_qt_target(${target} generated)
        if(NOT generated)
            list(APPEND own ${target})
        endif()
    endforeach()
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(child IN LISTS children)
        grubble_own_targets(${child} more)
        list(APPEND own ${more})
    endforeach()
    set(${result} ${own} PARENT_SCOPE)
endfunction()

function(grubble_warn_every_own_target dir)
    grubble_own_targets(${dir} targets)
    foreach(target IN LISTS targets)
        target_link_libraries(${target} PRIVATE grubble_warnings grubble_layout)
        get_target_property(sources ${target} SOURCES)
        foreach(source IN LISTS sources)
            if(source MATCHES "/\\.rcc/qmlcache/")
                set_property(SOURCE ${source} TARGET_DIRECTORY ${target}
                    APPEND PROPERTY COMPILE_OPTIONS -Wno-shadow)
            endif()
        endforeach()
    endforeach()
endfunction()
