#pragma once

#include <atomic>
#include <cstddef>

// Counts heap allocations made on the calling thread while armed. The test binary replaces
// the global operator new (AllocationCounter.cpp); unarmed it costs one thread-local test.
namespace allocation_counter
{
void arm() noexcept;
// Disarms and returns the number of allocations since arm().
std::size_t disarm() noexcept;
} // namespace allocation_counter
