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

class WorkerPool {
 public:
  // threads: total number of threads including the caller; 0 = one per core.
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
  std::mutex mu_;
  std::condition_variable start_cv_, done_cv_;
  const std::function<void(int)>* fn_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  std::atomic<int> busy_{0};                  // helpers still running the step
  std::atomic<unsigned long> generation_{0};  // counts the steps handed out
  std::atomic<bool> stop_{false};
  int sleepers_ = 0;  // helpers asleep on start_cv_ (under mu_)
};

// Flushes denormal numbers to zero on this thread (they make recursive
// filters and reverb tails crawl).
void DisableDenormals();

}  // namespace sonbus
