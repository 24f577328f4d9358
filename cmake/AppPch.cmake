# The app's libraries and programs reuse one of two precompiled headers: Qt Core's most used
# headers with the standard library's, and the same with Qt Gui's. Parsing them was close to half
# of an app file's compile time. A header made with a Qt module's define (QT_GUI_LIB) cannot
# serve a target without it, so each target takes the richest one whose defines it has: a
# target that links Qt Gui (directly or through our libraries) the Gui one, one that links only
# Qt Core the Core one, others none. GCC only: clang refuses a header whose defines differ at
# all, and the fuzz build is clang's.
set(GRUBBLE_APP_PCH_STD <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory>
    <mutex> <optional> <set> <string> <string_view> <unordered_map> <utility> <vector>)
set(GRUBBLE_APP_PCH_CORE <QByteArray> <QCoreApplication> <QDateTime> <QHash> <QList> <QLocale>
    <QObject> <QPointer> <QString> <QStringList> <QThreadPool> <QTimeZone> <QUrl> <QVariant>
    <QVariantMap>)
set(GRUBBLE_APP_PCH_GUI <QColor> <QGuiApplication> <QImage> <QPainter> <QPointF> <QRectF>
    <QScreen> <QWindow>)

# "gui", "core" or "" in `result`: the richest Qt module whose compile flags reach `target`:
# those it links itself, and those our libraries pass on to their users (a library's private
# links reach its users' link line only, as $<LINK_ONLY:...>, and bring no flags).
function(grubble_qt_level target result)
    set(level "")
    set(seen "")
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
        set(links "")
    endif()
    while(links)
        list(POP_FRONT links link)
        if(link MATCHES "^\\$<LINK_ONLY:" OR link IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${link})
        if(link MATCHES "^Qt6::(Gui|Widgets|Quick|QuickPrivate|OpenGL)$")
            set(${result} gui PARENT_SCOPE)
            return()
        elseif(link MATCHES "^Qt6::")
            set(level core)
        elseif(TARGET ${link} AND link MATCHES "^grubble_")
            get_target_property(passed ${link} INTERFACE_LINK_LIBRARIES)
            if(passed)
                list(APPEND links ${passed})
            endif()
        endif()
    endwhile()
    set(${result} "${level}" PARENT_SCOPE)
endfunction()

# The two owners: small libraries whose only file is empty, so their header is built as the
# app's libraries are, with the same flags (a program's -fPIE would make it fit none).
function(grubble_app_pch_owners)
    # Written only when it differs, so that configuring again rebuilds nothing.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/grubble_pch_owner.cpp CONTENT "")
    add_library(grubble_app_core_pch STATIC ${CMAKE_BINARY_DIR}/grubble_pch_owner.cpp)
    target_link_libraries(grubble_app_core_pch PRIVATE Qt6::Core)
    target_precompile_headers(grubble_app_core_pch PRIVATE ${GRUBBLE_APP_PCH_STD}
        ${GRUBBLE_APP_PCH_CORE})
    add_library(grubble_app_gui_pch STATIC ${CMAKE_BINARY_DIR}/grubble_pch_owner.cpp)
    target_link_libraries(grubble_app_gui_pch PRIVATE Qt6::Gui)
    target_precompile_headers(grubble_app_gui_pch PRIVATE ${GRUBBLE_APP_PCH_STD}
        ${GRUBBLE_APP_PCH_CORE} ${GRUBBLE_APP_PCH_GUI})
    foreach(owner grubble_app_core_pch grubble_app_gui_pch)
        set_target_properties(${owner} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        # Our warnings too: -Wpedantic changes what GCC predefines.
        target_link_libraries(${owner} PRIVATE grubble_warnings)
    endforeach()
endfunction()

# grubble_app_pch_in(dir): every library and program of ours under `dir` with C++ of its own
# reuses the header its Qt level allows.
function(grubble_app_pch_in dir)
    grubble_own_targets(${dir} targets)
    foreach(target IN LISTS targets)
        grubble_qt_level(${target} level)
        if(level)
            target_precompile_headers(${target} REUSE_FROM grubble_app_${level}_pch)
            # A header GCC cannot use is parsed as text instead, slower than none: say so.
            target_compile_options(${target} PRIVATE -Winvalid-pch)
        endif()
    endforeach()
endfunction()
