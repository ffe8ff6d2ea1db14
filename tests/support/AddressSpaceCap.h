#pragma once

// Caps the process's address space for one scope at what it uses now plus a margin, so that an
// allocation sized by damaged input fails at once instead of reserving gigabytes the machine may
// well hand out. No cap under a sanitizer, which reserves far more address space than it uses.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define TROVANELLO_SANITIZED_BUILD 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define TROVANELLO_SANITIZED_BUILD 1
 #endif
#endif

namespace trovanello::test
{
class AddressSpaceCap
{
public:
    explicit AddressSpaceCap (rlim_t marginBytes = rlim_t (1) << 30)
    {
       #if ! defined (TROVANELLO_SANITIZED_BUILD)
        if (::getrlimit (RLIMIT_AS, &previous) != 0)
            return;

        unsigned long long pages = 0;

        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%llu", &pages) != 1)
                pages = 0;

            std::fclose (statm);
        }

        if (pages == 0)
            return;

        auto capped = previous;
        capped.rlim_cur = (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE) + marginBytes;

        if (previous.rlim_max != RLIM_INFINITY && capped.rlim_cur > previous.rlim_max)
            capped.rlim_cur = previous.rlim_max;

        active = ::setrlimit (RLIMIT_AS, &capped) == 0;
       #else
        (void) marginBytes;
       #endif
    }

    ~AddressSpaceCap()
    {
        if (active)
            ::setrlimit (RLIMIT_AS, &previous);
    }

    AddressSpaceCap (const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator= (const AddressSpaceCap&) = delete;

private:
    rlimit previous {};
    bool active = false;
};
} // namespace trovanello::test
