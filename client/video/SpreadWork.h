#pragma once

#include <system_error>
#include <thread>
#include <vector>

namespace tovi {

// Runs `work(i)` for every i in [0, count): 1 and up on threads of their own, 0 (and any part no
// thread could be made for) on the calling thread; returns once every part is done.
template <typename Work>
void spreadOverThreads(int count, const Work& work) {
    std::vector<std::thread> helpers;
    int handed = 1;
    try {
        for (; handed < count; ++handed)
            helpers.emplace_back([&work, handed] { work(handed); });
    } catch (const std::system_error&) {
        // no thread to spare: the parts not handed out run here
    }
    if (count > 0)
        work(0);
    for (int i = handed; i < count; ++i)
        work(i);
    for (auto& helper : helpers)
        helper.join();
}

} // namespace tovi
