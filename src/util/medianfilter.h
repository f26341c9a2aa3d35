// CMedianFilter: a window of the latest samples and their median. Used for the
// peers' time offsets and reported block counts. Not thread-safe: the owner's
// lock guards it.
#ifndef LUMORA_UTIL_MEDIANFILTER_H
#define LUMORA_UTIL_MEDIANFILTER_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

template <typename T>
class CMedianFilter
{
private:
    std::vector<T> vValues;       // latest samples, oldest first
    std::vector<T> vSorted;       // the same values, ascending
    unsigned int nSize;           // window size

public:
    // Holds initial_value as its only sample. size is the window (>= 1).
    CMedianFilter(unsigned int size, T initial_value) : nSize(size)
    {
        vValues.reserve(size);
        vValues.push_back(initial_value);
        vSorted = vValues;
    }

    // Adds a sample, dropping the oldest one when the window is full.
    void input(T value)
    {
        if (vValues.size() == nSize)
            vValues.erase(vValues.begin());
        vValues.push_back(value);

        vSorted = vValues;
        std::sort(vSorted.begin(), vSorted.end());
    }

    // The middle sample, or the mean of the two middle samples (truncated
    // toward zero) for an even count. An empty filter is a programming error:
    // the process aborts with "size>0", also in builds without assertions.
    T median() const
    {
        const size_t size = vSorted.size();
        if (!(size > 0)) {
            std::fprintf(stderr, "%s:%d: %s: Assertion `size>0' failed.\n", __FILE__, __LINE__, __func__);
            std::abort();
        }
        if (size & 1)
            return vSorted[size / 2];
        return (vSorted[size / 2 - 1] + vSorted[size / 2]) / 2;
    }

    int size() const { return static_cast<int>(vValues.size()); }

    std::vector<T> sorted() const { return vSorted; }
};

#endif
