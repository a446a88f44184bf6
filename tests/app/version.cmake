# --version of the three programs: version and licence, without a display or a drive.
if(TARGET orva-soft AND TARGET orva-vdrive)
    orva_add_gtest(version_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/version_test.cpp)
    add_dependencies(version_test orva-soft orva-cli orva-vdrive)
    target_compile_definitions(version_test PRIVATE ORVA_VERSION="${PROJECT_VERSION}"
        ORVA_SOFT_EXE="$<TARGET_FILE:orva-soft>" ORVA_CLI_EXE="$<TARGET_FILE:orva-cli>"
        ORVA_VDRIVE_EXE="$<TARGET_FILE:orva-vdrive>")
endif()
