# The drive link: codecs, CORVA_COMM against a scripted peer, and cross-checks against
# independent Modbus implementations.
orva_add_gtest(comm_frames_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/comm_frames_test.cpp)
orva_add_gtest(comm_link_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/comm_link_test.cpp)
