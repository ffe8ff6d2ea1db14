# Warnings as errors on our own sources only: JUCE's module sources compile inside the same
# targets and g++ warns about some of them.

set(TROVANELLO_WARNING_FLAGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

function(trovanello_strict_sources)
    foreach(source IN LISTS ARGN)
        set_property(SOURCE "${source}" APPEND PROPERTY COMPILE_OPTIONS ${TROVANELLO_WARNING_FLAGS})
    endforeach()
endfunction()
