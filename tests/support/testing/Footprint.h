#pragma once

// What a test program holds: the QObjects alive right now (counted through Qt's object hooks,
// installed by the first call), the process's resident memory and its peak, and the heap in use
// (the sanitizer's live count in a sanitizer build, so its quarantine of freed blocks is left out).

#include <QtGlobal>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes allocated and not yet freed (GCC ships no header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// Qt's hook table (QtCore exports it for debugging tools): slot 3 is called for every QObject
// made, slot 4 for every QObject destroyed.
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace tovi::testing {

inline std::atomic<long>& liveObjectCount() {
    static std::atomic<long> count{0};
    return count;
}

// The QObjects made since the first call and not yet destroyed.
inline long liveObjects() {
    static const bool installed = [] {
        qtHookData[3] = reinterpret_cast<quintptr>(+[](QObject*) { ++liveObjectCount(); });
        qtHookData[4] = reinterpret_cast<quintptr>(+[](QObject*) { --liveObjectCount(); });
        return true;
    }();
    (void)installed;
    return liveObjectCount().load();
}

inline std::int64_t residentBytes() {
    std::ifstream in("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    in >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The highest resident size since the last reset (the kernel's VmHWM).
inline std::int64_t peakResidentBytes() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return 0;
}
inline void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline std::int64_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const auto info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
}

} // namespace tovi::testing
