#pragma once

// The processor time the calling thread has used, in milliseconds: what a
// piece of work costs that thread, however busy the machine is (time spent
// waiting for the processor, for the disk or for another thread is not
// counted). Tests that bound how much work a call does use it in place of a
// clock on the wall; how long the work takes is for bench/.

#include <ctime>

namespace TestTiming
{
inline double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}
}
