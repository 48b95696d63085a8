#pragma once
// Waiting for something that comes within microseconds, on the waiting thread's own CPU: a
// thread that sleeps instead must be woken from another CPU, which costs tens of microseconds
// on a virtual machine, and on a loaded machine a yield hands the CPU to another process.
#include <chrono>
#include <thread>

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// True as soon as `done()` holds, false once `limit` has passed without it.
template <class Done>
bool spin_until(Done&& done, std::chrono::steady_clock::duration limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        spin_pause();
    }
    return true;
}
