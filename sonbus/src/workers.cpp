#include "workers.h"

#include <algorithm>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace sonbus {

namespace {
// Spins this many rounds waiting for work or for the others to finish before
// sleeping: a block's steps follow each other within microseconds, and a
// sleep and wake-up through the kernel would cost more than the step.
constexpr int kSpinRounds = 4000;

inline void Relax() {
#if defined(__SSE__)
  _mm_pause();
#endif
}
}  // namespace

void DisableDenormals() {
#if defined(__SSE__)
  _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero
#endif
}

WorkerPool::WorkerPool(int threads) {
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min(threads, 64);
  for (int i = 1; i < threads; ++i) helpers_.emplace_back([this] { HelperLoop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_.store(true);
  }
  start_cv_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void WorkerPool::RunTasks() {
  for (;;) {
    const int i = next_.fetch_add(1);
    if (i >= count_) return;
    (*fn_)(i);
  }
}

void WorkerPool::HelperLoop() {
  DisableDenormals();
  unsigned long seen = 0;
  for (;;) {
    bool started = false;
    for (int spin = 0; spin < kSpinRounds; ++spin) {
      if (stop_.load(std::memory_order_acquire)) return;
      if (generation_.load(std::memory_order_acquire) != seen) {
        started = true;
        break;
      }
      Relax();
    }
    if (!started) {
      std::unique_lock<std::mutex> lock(mu_);
      ++sleepers_;
      start_cv_.wait(lock, [&] { return stop_.load() || generation_.load() != seen; });
      --sleepers_;
      if (stop_.load()) return;
    }
    seen = generation_.load(std::memory_order_acquire);
    RunTasks();
    if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard<std::mutex> lock(mu_);
      done_cv_.notify_one();
    }
  }
}

void WorkerPool::ParallelFor(int count, const std::function<void(int)>& fn) {
  if (count <= 0) return;
  if (helpers_.empty() || count == 1) {
    for (int i = 0; i < count; ++i) fn(i);
    return;
  }
  fn_ = &fn;
  count_ = count;
  next_.store(0);
  busy_.store(static_cast<int>(helpers_.size()));
  {
    std::lock_guard<std::mutex> lock(mu_);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    if (sleepers_ > 0) start_cv_.notify_all();
  }
  RunTasks();
  for (int spin = 0; spin < kSpinRounds && busy_.load(std::memory_order_acquire) != 0; ++spin)
    Relax();
  if (busy_.load(std::memory_order_acquire) != 0) {
    std::unique_lock<std::mutex> lock(mu_);
    done_cv_.wait(lock, [&] { return busy_.load() == 0; });
  }
  fn_ = nullptr;
}

}  // namespace sonbus
