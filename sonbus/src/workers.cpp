#include "workers.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace sonbus {

void DisableDenormals() {
#if defined(__SSE__)
  _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero
#endif
}

WorkerPool::WorkerPool(int threads) {
  if (threads <= 0)
    threads = std::min(DEFAULT_THREADS_MOST,
                       static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  threads = std::min(threads, 64);
  // The helpers start with every signal blocked (they inherit the mask), so
  // a signal handler only ever interrupts the calling thread.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  for (int i = 1; i < threads; ++i) helpers_.emplace_back([this] { HelperLoop(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  start_cv_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void WorkerPool::RunTasks() {
  for (;;) {
    const int i = next_.fetch_add(1, std::memory_order_relaxed);
    if (i >= count_) return;
    (*fn_)(i);
  }
}

void WorkerPool::HelperLoop() {
  DisableDenormals();
  unsigned long seen = 0;
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    start_cv_.wait(lock, [&] { return stop_ || (open_ && generation_ != seen); });
    if (stop_) return;
    seen = generation_;
    ++active_;
    lock.unlock();
    RunTasks();
    lock.lock();
    if (--active_ == 0) done_cv_.notify_one();
  }
}

void WorkerPool::ParallelFor(int count, const std::function<void(int)>& fn) {
  if (count <= 0) return;
  if (helpers_.empty() || count == 1) {
    for (int i = 0; i < count; ++i) fn(i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    fn_ = &fn;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    ++generation_;
    open_ = true;
  }
  start_cv_.notify_all();
  RunTasks();
  // Every part is taken: a helper that wakes up only now stays out, so the
  // caller never waits for a helper the system has not scheduled yet, only
  // for those still working on a part.
  std::unique_lock<std::mutex> lock(mu_);
  open_ = false;
  done_cv_.wait(lock, [&] { return active_ == 0; });
  fn_ = nullptr;
}

}  // namespace sonbus
