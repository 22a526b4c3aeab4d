#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace testsupport
{

// How many pages of a page-aligned range the system has committed, or -1 when it cannot tell.
inline long residentPages (const void* data, std::size_t bytes)
{
    const auto pageBytes = (std::size_t) sysconf (_SC_PAGESIZE);
    std::vector<unsigned char> resident ((bytes + pageBytes - 1) / pageBytes);
    if (mincore (const_cast<void*> (data), bytes, resident.data()) != 0)
        return -1;
    return (long) std::count_if (resident.begin(), resident.end(), [] (unsigned char c) { return (c & 1u) != 0; });
}

} // namespace testsupport
