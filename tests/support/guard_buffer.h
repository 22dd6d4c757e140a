// Buffers that touch an inaccessible page, so that a kernel reading or
// writing one byte outside its range faults at once.
//
//   GuardBuffer b(n, GuardBuffer::kEnd);   // b.data()[n-1] is the last
//                                          // readable byte before PROT_NONE
//   GuardBuffer b(n, GuardBuffer::kStart); // b.data()[0] is the first
//                                          // readable byte after PROT_NONE
//
// A guard page is page-aligned, so with the data flush against it the
// alignment of the other end is fixed by n. Alignment sweeps therefore pass
// an offset: GuardBuffer(n, side, a) puts data() a bytes past a 64-byte
// boundary and leaves at most 63 slack bytes between the data and the guard.
// The slack is filled with a canary (slackIntact() tells whether anything
// wrote there) and, in AddressSanitizer builds, poisoned so that a read of
// it is reported too.
#ifndef ZELCH_TESTS_GUARD_BUFFER_H
#define ZELCH_TESTS_GUARD_BUFFER_H

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/mman.h>
#  include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define ZELTEST_ASAN 1
#  endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#  define ZELTEST_ASAN 1
#endif
#if defined(ZELTEST_ASAN)
#  include <sanitizer/asan_interface.h>
#endif

namespace zeltest {

namespace guard_detail {

#if defined(_WIN32)
inline size_t pageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return size_t(info.dwPageSize);
}
inline uint8_t* mapPages(size_t len) {
    return static_cast<uint8_t*>(VirtualAlloc(nullptr, len, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}
inline bool protectNone(uint8_t* p, size_t len) {
    DWORD old;
    return VirtualProtect(p, len, PAGE_NOACCESS, &old) != 0;
}
inline void unmapPages(uint8_t* p, size_t) { VirtualFree(p, 0, MEM_RELEASE); }
#else
inline size_t pageSize() { return size_t(sysconf(_SC_PAGESIZE)); }
inline uint8_t* mapPages(size_t len) {
    void* m = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
}
inline bool protectNone(uint8_t* p, size_t len) { return mprotect(p, len, PROT_NONE) == 0; }
inline void unmapPages(uint8_t* p, size_t len) { munmap(p, len); }
#endif

} // namespace guard_detail

class GuardBuffer {
public:
    enum Side { kEnd, kStart };
    static constexpr uint8_t kCanary = 0xA5;

    explicit GuardBuffer(size_t n, Side side = kEnd, int alignOffset = -1) : size_(n) {
        const size_t page = guard_detail::pageSize();
        const size_t body = ((n + 64 + page - 1) / page) * page;
        mapLen_ = body + page;
        map_ = guard_detail::mapPages(mapLen_);
        if (map_ == nullptr) std::abort();
        if (side == kEnd) {
            uint8_t* guard = map_ + body;
            if (!guard_detail::protectNone(guard, page)) std::abort();
            data_ = guard - n;
            if (alignOffset >= 0)
                data_ -= (reinterpret_cast<uintptr_t>(data_) - uintptr_t(alignOffset)) & 63u;
            slack_ = data_ + n;
            slackLen_ = size_t(guard - slack_);
        } else {
            if (!guard_detail::protectNone(map_, page)) std::abort();
            slack_ = map_ + page;
            data_ = slack_ + (alignOffset >= 0 ? (size_t(alignOffset) & 63u) : 0);
            slackLen_ = size_t(data_ - slack_);
        }
        std::memset(slack_, kCanary, slackLen_);
#if defined(ZELTEST_ASAN)
        ASAN_POISON_MEMORY_REGION(slack_, slackLen_);
#endif
    }

    GuardBuffer(const GuardBuffer&) = delete;
    GuardBuffer& operator=(const GuardBuffer&) = delete;

    ~GuardBuffer() {
#if defined(ZELTEST_ASAN)
        ASAN_UNPOISON_MEMORY_REGION(slack_, slackLen_);
#endif
        guard_detail::unmapPages(map_, mapLen_);
    }

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    uint8_t* end() { return data_ + size_; }
    size_t size() const { return size_; }
    uint8_t& operator[](size_t i) { return data_[i]; }

    void fill(uint8_t v) { std::memset(data_, v, size_); }
    void copyFrom(const void* p, size_t n) {
        if (n > size_) n = size_;
        if (n > 0) std::memcpy(data_, p, n);
    }

    // True when no byte between the data and the guard page was changed.
    bool slackIntact() const {
#if defined(ZELTEST_ASAN)
        ASAN_UNPOISON_MEMORY_REGION(slack_, slackLen_);
#endif
        bool ok = true;
        for (size_t i = 0; i < slackLen_; ++i) ok = ok && slack_[i] == kCanary;
#if defined(ZELTEST_ASAN)
        ASAN_POISON_MEMORY_REGION(slack_, slackLen_);
#endif
        return ok;
    }

private:
    uint8_t* map_ = nullptr;
    size_t mapLen_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    uint8_t* slack_ = nullptr;
    size_t slackLen_ = 0;
};

} // namespace zeltest

#endif
