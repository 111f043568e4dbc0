// SPDX-License-Identifier: MIT
// Signal vectors fenced by pages that may be neither read nor written: the last sample of a
// vector is the last double before a protected page, so that the first read or write past the
// end faults at once, whatever the build (no sanitizer needed, and no luck with what happens
// to lie behind the vector). A protected page also comes before the first page of the vector.
//
// Vectors start 8-byte aligned only (a vector of odd length starts in the middle of a 16-byte
// unit), as code that processes samples must expect of host memory anyway.
//
// Allocation maps pages (a system call): for the host side, never for the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace guarded_memory {

inline std::size_t page_size() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<std::size_t>(info.dwPageSize);
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// The address range of one guard page, for a fault handler that tells a guard fault from any
// other.
struct GuardRange {
    std::uintptr_t begin = 0, end = 0;
};

class GuardedVector {
public:
    GuardedVector() = default;

    // A vector of `length` doubles; null data() when the system refuses the pages.
    explicit GuardedVector(std::size_t length) : length_(length) {
        const std::size_t page = page_size();
        const std::size_t bytes = length * sizeof(double);
        const std::size_t data_pages = (bytes + page - 1) / page;
        mapped_bytes_ = (data_pages + 2) * page;
#if defined(_WIN32)
        void* base = VirtualAlloc(nullptr, mapped_bytes_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (base == nullptr)
            return;
        DWORD previous;
        VirtualProtect(base, page, PAGE_NOACCESS, &previous);
        VirtualProtect(static_cast<char*>(base) + (data_pages + 1) * page, page, PAGE_NOACCESS,
                       &previous);
#else
        void* base = mmap(nullptr, mapped_bytes_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return;
        mprotect(base, page, PROT_NONE);
        mprotect(static_cast<char*>(base) + (data_pages + 1) * page, page, PROT_NONE);
#endif
        base_ = static_cast<char*>(base);
        data_ = reinterpret_cast<double*>(base_ + (data_pages + 1) * page - bytes);
    }

    ~GuardedVector() {
        release();
    }

    GuardedVector(const GuardedVector&) = delete;
    GuardedVector& operator=(const GuardedVector&) = delete;
    GuardedVector(GuardedVector&& other) noexcept {
        take(other);
    }
    GuardedVector& operator=(GuardedVector&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    double* data() const {
        return data_;
    }
    std::size_t size() const {
        return length_;
    }

    // The protected page right after the last sample.
    GuardRange trailing_guard() const {
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(base_) + mapped_bytes_;
        return base_ == nullptr ? GuardRange{} : GuardRange{end - page_size(), end};
    }
    // The protected page before the first page of the vector.
    GuardRange leading_guard() const {
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(base_);
        return base_ == nullptr ? GuardRange{} : GuardRange{begin, begin + page_size()};
    }

private:
    void release() {
        if (base_ == nullptr)
            return;
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, mapped_bytes_);
#endif
        base_ = nullptr;
        data_ = nullptr;
    }
    void take(GuardedVector& other) {
        base_ = other.base_;
        data_ = other.data_;
        length_ = other.length_;
        mapped_bytes_ = other.mapped_bytes_;
        other.base_ = nullptr;
        other.data_ = nullptr;
    }

    char* base_ = nullptr;
    double* data_ = nullptr;
    std::size_t length_ = 0;       // samples
    std::size_t mapped_bytes_ = 0; // data pages and both guards
};

} // namespace guarded_memory
