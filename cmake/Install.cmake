# The install layout (FHS): programs in bin/, shipped texts, help pages and icons in
# share/orva-soft/ (installed with the texts, see Resources.cmake), the desktop entry, AppStream
# metainfo, application icons, man pages and bash completion where the desktop looks for them.
# The program finds share/orva-soft beside its bin/, so any prefix works.
set(ORVA_APP_ID com.varne.OrvaSoft)
set(_res ${PROJECT_SOURCE_DIR}/resources)

install(TARGETS orva-cli RUNTIME DESTINATION bin)
if(TARGET orva-vdrive)
    install(TARGETS orva-vdrive RUNTIME DESTINATION bin)
endif()

install(FILES ${_res}/desktop/${ORVA_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${_res}/desktop/${ORVA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${_res}/icons/orva-soft.svg DESTINATION share/icons/hicolor/scalable/apps
        RENAME ${ORVA_APP_ID}.svg)
# orva-cli's completion and man page are made from its command-line description
# (src/cli/CMakeLists.txt).
install(FILES ${ORVA_CLI_BASH_COMPLETION} DESTINATION share/bash-completion/completions)
install(FILES ${ORVA_CLI_ZSH_COMPLETION} DESTINATION share/zsh/vendor-completions)

# Man pages, compressed as Debian wants them.
set(_page_orva-soft ${_res}/man/orva-soft.1)
set(_page_orva-vdrive ${_res}/man/orva-vdrive.1)
set(_page_orva-cli ${ORVA_CLI_MAN})
foreach(_page orva-soft orva-cli orva-vdrive)
    set(_gz ${CMAKE_BINARY_DIR}/man/${_page}.1.gz)
    add_custom_command(OUTPUT ${_gz}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${_page_${_page}} ${_gz}
        DEPENDS ${_page_${_page}}
        VERBATIM)
    list(APPEND _man ${_gz})
endforeach()
add_custom_target(orva_man ALL DEPENDS ${_man})
install(FILES ${_man} DESTINATION share/man/man1)

# PNG application icons in the fixed sizes, rendered from the SVG at build time.
if(ORVA_BUILD_GUI)
    add_executable(orva_render_icon ${PROJECT_SOURCE_DIR}/cmake/tools/render_icon.cpp)
    target_link_libraries(orva_render_icon PRIVATE Qt6::Gui Qt6::Svg)
    foreach(_size 16 22 24 32 48 64 128 256)
        set(_png ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}/${ORVA_APP_ID}.png)
        add_custom_command(OUTPUT ${_png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}
            COMMAND orva_render_icon ${_res}/icons/orva-soft.svg ${_size} ${_png}
            DEPENDS orva_render_icon ${_res}/icons/orva-soft.svg
            VERBATIM)
        list(APPEND _pngs ${_png})
        install(FILES ${_png} DESTINATION share/icons/hicolor/${_size}x${_size}/apps)
    endforeach()
    add_custom_target(orva_app_icons ALL DEPENDS ${_pngs})
endif()
