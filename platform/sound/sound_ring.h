// Lock-free single-producer single-consumer queues of the sound layer: the
// command queue (main thread to the mix), the queues of what the mix is done
// with (the mix to the worker, the worker to the main thread) and the
// recording's ring of samples. Neither side ever blocks, locks or allocates
// once the queue is made.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::sound {

// The least power of two not below n (at least 1).
inline size_t RoundUpToPowerOfTwo(size_t n) {
  size_t c = 1;
  while (c < n) c <<= 1;
  return c;
}

// A bounded queue of trivially copyable items; capacity is rounded up to a
// power of two.
template <typename T>
class TSpscQueue {
public:
  explicit TSpscQueue(size_t capacity)
      : items_(std::make_unique<T[]>(RoundUpToPowerOfTwo(capacity))),
        mask_(RoundUpToPowerOfTwo(capacity) - 1) {}
  // Producer side: false when full.
  bool Push(const T& item) {
    const size_t w = write_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) > mask_) return false;
    items_[w & mask_] = item;
    write_.store(w + 1, std::memory_order_release);
    return true;
  }
  // Consumer side: false when empty.
  bool Pop(T& item) {
    const size_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return false;
    item = items_[r & mask_];
    read_.store(r + 1, std::memory_order_release);
    return true;
  }
  bool Empty() const {
    return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
  }

private:
  std::unique_ptr<T[]> items_;
  size_t mask_ = 0;
  alignas(64) std::atomic<size_t> write_{0};
  alignas(64) std::atomic<size_t> read_{0};
};

// A ring of interleaved float frames of Channels values: one writer thread,
// one reader thread.
template <size_t Channels>
class TInterleavedRing {
public:
  explicit TInterleavedRing(size_t frames)
      : data_(std::make_unique<float[]>(RoundUpToPowerOfTwo(frames) * Channels)),
        mask_(RoundUpToPowerOfTwo(frames) - 1) {}
  size_t Capacity() const { return mask_ + 1; }
  // Frames waiting to be read.
  size_t Fill() const {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
  }
  // Frames read so far (the consumer's progress).
  uint64_t ReadCount() const { return read_.load(std::memory_order_acquire); }
  // Producer: writes up to frames frames, answers how many fitted.
  size_t Write(const float* src, size_t frames) {
    const size_t w = write_.load(std::memory_order_relaxed);
    const size_t space = Capacity() - (w - read_.load(std::memory_order_acquire));
    if (frames > space) frames = space;
    for (size_t i = 0; i < frames; ++i) {
      const size_t at = ((w + i) & mask_) * Channels;
      for (size_t c = 0; c < Channels; ++c) data_[at + c] = src[i * Channels + c];
    }
    write_.store(w + frames, std::memory_order_release);
    return frames;
  }
  // Consumer: reads up to frames frames, answers how many were there.
  size_t Read(float* dst, size_t frames) {
    const size_t r = read_.load(std::memory_order_relaxed);
    const size_t avail = write_.load(std::memory_order_acquire) - r;
    if (frames > avail) frames = avail;
    for (size_t i = 0; i < frames; ++i) {
      const size_t at = ((r + i) & mask_) * Channels;
      for (size_t c = 0; c < Channels; ++c) dst[i * Channels + c] = data_[at + c];
    }
    read_.store(r + frames, std::memory_order_release);
    return frames;
  }

private:
  std::unique_ptr<float[]> data_;
  size_t mask_ = 0;
  alignas(64) std::atomic<size_t> write_{0};
  alignas(64) std::atomic<size_t> read_{0};
};

// The recording ring: mono float samples.
using TSampleRing = TInterleavedRing<1>;

}  // namespace platform::sound

