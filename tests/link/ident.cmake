# Identification, auto-detection and the naming tables.
orva_add_gtest(ident_names_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ident_names_test.cpp)
orva_add_gtest(ident_identify_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ident_identify_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ident_fake_drive.cpp)
orva_add_gtest(ident_autodetect_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ident_autodetect_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ident_fake_drive.cpp)

# Against the virtual drive in-process.
if(TARGET orva_vdrive)
    orva_add_gtest(ident_vdrive_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/ident_vdrive_test.cpp
        LIBS orva_vdrive)
endif()
