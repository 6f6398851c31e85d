#pragma once
// Work of the terrain builder spread over threads: each thread takes the
// next item in turn, so every item is done once, in any order. Items must
// write only their own part of the output for it to come out the same.

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Runs work(i) for i in 0..count on up to threads threads, the caller's
// own among them.
template <class F>
void tzxParallel(int threads, int count, F const& work) {
    std::atomic<int> next{0};
    auto run = [&] {
        for (int i; (i = next++) < count;) work(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::min(threads, count); ++t) pool.emplace_back(run);
    run();
    for (std::thread& t : pool) t.join();
}
