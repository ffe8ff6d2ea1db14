/*
 * Asks the processor about AVX2 once, at static initialisation; without TROVANELLO_AVX2 the answer
 * is always false.
 */
#include "processor/vector/VectorSupport.h"

namespace vector_support
{
namespace
{
bool askProcessorForAvx2() noexcept
{
#if TROVANELLO_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

const bool processorHasAvx2 = askProcessorForAvx2();
} // namespace

bool hasAvx2() noexcept
{
    return processorHasAvx2;
}
} // namespace vector_support
