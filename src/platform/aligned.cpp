/*
 * Each buffer solely owns one aligned heap block, which moves hand over and release frees, leaving
 * a null pointer and size zero behind.
 */
#include "platform/aligned.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace plat {

AlignedBuffer::AlignedBuffer(AlignedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

AlignedBuffer& AlignedBuffer::operator=(AlignedBuffer&& other) noexcept {
    // Without this test a self-move would free the block it is about to take.
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

AlignedBuffer::~AlignedBuffer() { release(); }

void AlignedBuffer::release() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

bool AlignedBuffer::allocate(size_t size) {
    // The old block goes first, so every failure below leaves an empty buffer.
    release();
    if (size == 0) return true;
    // aligned_alloc wants a multiple of the alignment.
    const size_t rounded = (size + kDiskBufferAlign - 1) / kDiskBufferAlign * kDiskBufferAlign;
    // Rounding up wrapped around for a size near the top of size_t.
    if (rounded < size) return false;
    void* p = std::aligned_alloc(kDiskBufferAlign, rounded);
    if (p == nullptr) return false;
    std::memset(p, 0, rounded);
    data_ = static_cast<uint8_t*>(p);
    size_ = size;
    return true;
}

bool AlignedBuffer::reserve(size_t size) {
    if (size <= size_) return true;
    return allocate(size);
}

}  // namespace plat
