// Buffers that disk data is read into. Each one starts on a 4 KiB boundary:
// the host's copy from the page cache (and O_DIRECT reads from a device) run
// at full speed only into aligned memory, and the whole program allocates
// such buffers here and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

constexpr size_t kDiskBufferAlign = 4096;

// A zero-filled block of at least the asked size, aligned to
// kDiskBufferAlign; move-only. An empty buffer has data() == nullptr.
class AlignedBuffer {
public:
    AlignedBuffer() = default;
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;
    ~AlignedBuffer();

    // Replaces the contents by size zero bytes. False when memory is short
    // (the buffer is then empty).
    bool allocate(size_t size);
    // Keeps the contents when the buffer is large enough already, otherwise
    // allocates anew (zero-filled). False when memory is short.
    bool reserve(size_t size);
    void release();

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t& operator[](size_t i) { return data_[i]; }
    const uint8_t& operator[](size_t i) const { return data_[i]; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace plat
