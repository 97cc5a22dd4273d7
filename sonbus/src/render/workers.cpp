#include "render/workers.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace sonbus {

namespace {

// How long a thread out of work watches for the next before it sleeps.
constexpr auto WATCH = std::chrono::microseconds(50);

void Relax() {
#if defined(__SSE2__)
  _mm_pause();
#endif
}

// Watches until ready() or for WATCH at most; true when ready.
template <typename Ready>
bool Watch(const Ready& ready) {
  const auto until = std::chrono::steady_clock::now() + WATCH;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      Relax();
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

}  // namespace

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
  watch_ = threads <= DEFAULT_THREADS_MOST;
  offered_ = std::vector<Offered>(threads);
  // The helpers start with every signal blocked (they inherit the mask), so
  // a signal handler only ever interrupts the calling thread.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  for (int i = 1; i < threads; ++i) helpers_.emplace_back([this, i] { HelperLoop(i); });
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

namespace {
constexpr unsigned long long Span(unsigned front, unsigned back) {
  return front | static_cast<unsigned long long>(back) << 32;
}
}  // namespace

// Takes the first (front) or the last part still offered to thread `home`;
// -1 when none is left.
int WorkerPool::Take(int home, bool front) {
  std::atomic<unsigned long long>& span = offered_[home].span;
  unsigned long long v = span.load(std::memory_order_relaxed);
  for (;;) {
    const unsigned f = static_cast<unsigned>(v), b = static_cast<unsigned>(v >> 32);
    if (f >= b) return -1;
    const unsigned k = front ? f : b - 1;
    if (span.compare_exchange_weak(v, front ? Span(f + 1, b) : Span(f, b - 1),
                                   std::memory_order_relaxed))
      return home + static_cast<int>(k) * Threads();
  }
}

void WorkerPool::RunTasks(int self) {
  for (int i; (i = Take(self, true)) >= 0;) (*fn_)(i);
  const int n = Threads();
  for (int k = 1; k < n; ++k)
    for (int i; (i = Take((self + k) % n, false)) >= 0;) (*fn_)(i);
}

void WorkerPool::HelperLoop(int self) {
  DisableDenormals();
  unsigned long seen = 0;
  auto ready = [&] { return stop_ || (open_ && generation_ != seen); };
  for (;;) {
    if (watch_) Watch(ready);
    std::unique_lock<std::mutex> lock(mu_);
    start_cv_.wait(lock, ready);
    if (stop_) return;
    seen = generation_;
    ++active_;
    lock.unlock();
    RunTasks(self);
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
    const int n = Threads();
    for (int t = 0; t < n; ++t)
      offered_[t].span.store(Span(0, static_cast<unsigned>(std::max(0, count - t + n - 1) / n)),
                             std::memory_order_relaxed);
    ++generation_;
    open_ = true;
  }
  start_cv_.notify_all();
  RunTasks(0);
  // Every part is taken: a helper that comes only now stays out, so the
  // caller never waits for a helper the system has not scheduled yet, only
  // for those still working on a part.
  {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = false;
  }
  if (watch_) Watch([this] { return active_ == 0; });
  std::unique_lock<std::mutex> lock(mu_);
  done_cv_.wait(lock, [&] { return active_ == 0; });
  fn_ = nullptr;
}

}  // namespace sonbus
