// A small pool of worker threads that runs the parts of one processing step
// side by side; the calling thread takes part.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sonbus {

// The most threads a render takes unless told otherwise. Every helper takes
// part in every block, and a block's strips are short work: on a machine
// with 15 cores, one thread per core took about three times the CPU time of
// one thread and was slower than four.
constexpr int DEFAULT_THREADS_MOST = 4;

class WorkerPool {
 public:
  // threads: total number of threads including the caller; 0 = one per
  // core, at most DEFAULT_THREADS_MOST.
  // The helpers block every signal, so signals reach the calling thread.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Runs fn(0) .. fn(count - 1), spread over the threads; returns when all
  // are done. Part i is first offered to thread i % Threads() (the caller
  // is thread 0), so that a part that comes back step after step (a
  // channel's strip) mostly runs where its buffers already are; a thread
  // that is out of parts takes the others' last ones.
  void ParallelFor(int count, const std::function<void(int)>& fn);
  int Threads() const { return static_cast<int>(helpers_.size()) + 1; }

 private:
  void HelperLoop(int self);
  void RunTasks(int self);
  int Take(int home, bool front);
  std::vector<std::thread> helpers_;
  // A thread that runs out of work first watches for a short while (a
  // block's strips are tens of microseconds of work), and only then waits
  // in the kernel (condition variables). Putting a thread to sleep and
  // waking it costs more CPU time than that watch, and the woken thread
  // starts late. The watch is bounded: on a machine shared with other work a
  // thread that watched for longer would take the core from the one that
  // has work to do. With more threads than DEFAULT_THREADS_MOST, most of
  // them would only watch: they wait in the kernel at once.
  bool watch_ = true;
  std::mutex mu_;
  std::condition_variable start_cv_, done_cv_;
  const std::function<void(int)>* fn_ = nullptr;
  // Per thread, the parts offered to it that are still to be taken: the
  // k-th is part home + k * Threads(), for k in [front, back), both packed
  // in one word so that the owner (from the front) and the others (from
  // the back) never both take one part.
  struct alignas(64) Offered {
    std::atomic<unsigned long long> span{0};
  };
  std::vector<Offered> offered_;
  // Changed under mu_, read outside it while watching: the step handed out
  // last, whether helpers may still join it (the caller closes it once every
  // part has been taken), and how many helpers are inside it.
  std::atomic<unsigned long> generation_{0};
  std::atomic<bool> open_{false};
  std::atomic<int> active_{0};
  std::atomic<bool> stop_{false};
};

// Flushes denormal numbers to zero on this thread (they make recursive
// filters and reverb tails crawl).
void DisableDenormals();

}  // namespace sonbus
