# Warnings and sanitizers shared by every target of the project.
add_library(orva_options INTERFACE)
target_compile_options(orva_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wimplicit-fallthrough -Wcast-qual -Wformat=2)
if(ORVA_WERROR)
    target_compile_options(orva_options INTERFACE -Werror)
endif()

if(ORVA_SANITIZE STREQUAL "address")
    set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(ORVA_SANITIZE STREQUAL "thread")
    set(_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT ORVA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "ORVA_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(_san)
    add_compile_options(${_san})
    add_link_options(${_san})
endif()

if(ORVA_BUILD_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "Fuzz targets need clang (use the 'asan' preset)")
endif()
if(ORVA_BUILD_FUZZ)
    # The code under test is instrumented for coverage; the fuzzer main comes with each target.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
