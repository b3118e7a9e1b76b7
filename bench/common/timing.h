#pragma once
// Wall-clock timing for the benchmarks: milliseconds of a piece of work and medians of runs.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include <time.h>

namespace bench {

// Processor time of the calling thread so far, in milliseconds: what the thread itself did,
// without the time it waited or other programs ran.
inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline double timeMs(const std::function<void()>& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return msSince(t0);
}

// The middle value; the upper middle of an even count.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median of several runs of work in milliseconds; prepare runs untimed before each.
inline double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        times.push_back(timeMs(work));
    }
    return median(std::move(times));
}

inline double medianMs(int runs, const std::function<void()>& work) {
    return medianMs(runs, {}, work);
}

} // namespace bench
