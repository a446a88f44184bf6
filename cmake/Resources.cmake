# Shipped text files are kept as one fragment per window or section:
#   resources/texts/<File>/<Section>.ini  ->  <share>/<File>.ini
# and assembled at build time into the share folder of the build tree, next to the icons
# and help pages. Running from the build tree finds them there.
set(ORVA_BUILD_SHARE_DIR ${CMAKE_BINARY_DIR}/share/orva-soft)

function(orva_assemble_texts)
    foreach(_file Caption Message SysMessage AlarmInf MotorSpc)
        file(GLOB _frags CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/texts/${_file}/*.ini)
        if(NOT _frags)
            continue()
        endif()
        list(SORT _frags)
        set(_out ${ORVA_BUILD_SHARE_DIR}/${_file}.ini)
        add_custom_command(OUTPUT ${_out}
            COMMAND ${CMAKE_COMMAND} -DOUT=${_out} "-DIN=${_frags}"
                    -P ${PROJECT_SOURCE_DIR}/cmake/ConcatFiles.cmake
            DEPENDS ${_frags} ${PROJECT_SOURCE_DIR}/cmake/ConcatFiles.cmake
            COMMENT "Assembling ${_file}.ini"
            VERBATIM)
        list(APPEND _outs ${_out})
    endforeach()
    add_custom_target(orva_texts ALL DEPENDS ${_outs})
    foreach(_dir icons help)
        if(EXISTS ${PROJECT_SOURCE_DIR}/resources/${_dir})
            add_custom_target(orva_res_${_dir} ALL
                COMMAND ${CMAKE_COMMAND} -E copy_directory
                        ${PROJECT_SOURCE_DIR}/resources/${_dir} ${ORVA_BUILD_SHARE_DIR}/${_dir})
        endif()
    endforeach()
    install(DIRECTORY ${ORVA_BUILD_SHARE_DIR}/ DESTINATION share/orva-soft)
endfunction()
