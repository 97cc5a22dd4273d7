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

// The most threads a render takes unless told otherwise. Every helper is
// woken for every block, and a block's strips are short work: on a machine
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
  // are done.
  void ParallelFor(int count, const std::function<void(int)>& fn);
  int Threads() const { return static_cast<int>(helpers_.size()) + 1; }

 private:
  void HelperLoop();
  void RunTasks();
  std::vector<std::thread> helpers_;
  // Waiting is done in the kernel (condition variables), never by spinning:
  // on a machine shared with other work a spinning thread takes the core
  // from the one that has work to do.
  std::mutex mu_;
  std::condition_variable start_cv_, done_cv_;
  const std::function<void(int)>* fn_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  // Under mu_: the step handed out last, whether helpers may still join it
  // (the caller closes it once every part has been taken), and how many
  // helpers are inside it.
  unsigned long generation_ = 0;
  bool open_ = false;
  int active_ = 0;
  bool stop_ = false;
};

// Flushes denormal numbers to zero on this thread (they make recursive
// filters and reverb tails crawl).
void DisableDenormals();

}  // namespace sonbus
