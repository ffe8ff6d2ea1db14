# Compiler-wide settings: ccache when present, sanitizers on request, never fast-math.

find_program(TROVANELLO_CCACHE ccache)
if(TROVANELLO_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${TROVANELLO_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${TROVANELLO_CCACHE}")
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# The NaN/Inf sanitising on the audio path depends on IEEE semantics.
add_compile_options(-fno-fast-math)

# GCC marks some inline statics STB_GNU_UNIQUE, and one such symbol keeps a shared object mapped
# after dlclose: a host unloading the plug-in would keep it (and its statics) for the session.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fno-gnu-unique)
endif()

if(TROVANELLO_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(TROVANELLO_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT TROVANELLO_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown TROVANELLO_SANITIZER '${TROVANELLO_SANITIZER}'")
endif()

# Coverage instrumentation for the fuzz targets (cmake/Fuzz.cmake) on every source.
option(TROVANELLO_BUILD_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(TROVANELLO_BUILD_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
