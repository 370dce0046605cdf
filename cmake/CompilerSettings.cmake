# Compile settings shared by every target of the project.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

option(DORRIK_WITH_ASAN "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_library(dorrik_compile_options INTERFACE)
target_compile_definitions(dorrik_compile_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_STRICT_ITERATORS
    # Nothing Qt deprecated up to 6.4 is used. Qt 6.4 knows the limit only by its older name.
    QT_DISABLE_DEPRECATED_UP_TO=0x060400
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)
if(MSVC)
    target_compile_options(dorrik_compile_options INTERFACE /W4 /utf-8 /permissive-)
else()
    target_compile_options(dorrik_compile_options INTERFACE -Wall -Wextra -Wold-style-cast
        -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual -pedantic-errors)
endif()
if(DORRIK_WITH_ASAN AND NOT MSVC)
    target_compile_options(dorrik_compile_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(dorrik_compile_options INTERFACE -fsanitize=address,undefined)
endif()
