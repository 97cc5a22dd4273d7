// The background reading of overviews: one worker thread takes the files a
// window asked for, in the order asked, from the cache or the audio; the
// window's thread only looks up what is ready and never waits.
#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "overview/overview.h"

namespace overview {

namespace {

struct Record {
  FileStamp stamp;  // the file as it was when asked for
  Store::Entry entry;
};

}  // namespace

struct Store::Impl {
  std::string folder;
  std::mutex mutex;
  std::condition_variable wake, idle;
  std::map<std::string, Record> records;
  std::map<std::string, Detail> details;          // the last detail read per file
  std::map<std::string, Detail> requested;        // the detail wanted next per file
  std::deque<std::pair<bool, std::string>> jobs;  // (detail, path)
  bool working = false;
  std::atomic<bool> stop{false};
  std::thread worker;

  void Run(std::atomic<long>& generation);
  void Overview(const std::string& path);
  void ReadDetail(const std::string& path);
};

void Store::Impl::Overview(const std::string& path) {
  auto ov = std::make_shared<overview::Overview>();
  std::string error;
  const bool ok = LoadOverview(path, folder, *ov, error, &stop);
  std::lock_guard<std::mutex> lock(mutex);
  Record& r = records[path];
  if (stop) return;
  r.entry.state = ok ? State::Ready : State::Failed;
  r.entry.overview = ok ? std::move(ov) : nullptr;
  r.entry.error = error;
}

void Store::Impl::ReadDetail(const std::string& path) {
  Detail want;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = requested.find(path);
    if (it == requested.end()) return;
    want = std::move(it->second);
    requested.erase(it);
  }
  std::string error;
  if (!FileColumns(path, want.first, want.per_column, want.n, want.min, want.max, error)) {
    want.min.clear();  // drawn from the summary instead
    want.max.clear();
  }
  std::lock_guard<std::mutex> lock(mutex);
  details[path] = std::move(want);
}

void Store::Impl::Run(std::atomic<long>& generation) {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock, [&] { return stop || !jobs.empty(); });
    if (stop) return;
    const auto job = jobs.front();
    jobs.pop_front();
    working = true;
    lock.unlock();
    if (job.first)
      ReadDetail(job.second);
    else
      Overview(job.second);
    ++generation;
    lock.lock();
    working = false;
    if (jobs.empty()) idle.notify_all();
  }
}

Store::Store(std::string cache_folder) : impl_(new Impl) {
  impl_->folder = std::move(cache_folder);
  // The worker takes none of the program's signals: they all reach the
  // thread of the event loop, which handles a pair sent at once (a logout's
  // SIGTERM and SIGHUP) one after the other in the order it takes them.
  // The thread starts with the mask of the one that makes it.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  impl_->worker = std::thread([this] { impl_->Run(generation_); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

Store::~Store() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stop = true;
  }
  impl_->wake.notify_all();
  impl_->worker.join();
}

Store::Entry Store::Get(const std::string& path) {
  FileStamp stamp;
  std::string error;
  const bool exists = StampFile(path, stamp, error);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  Record& r = impl_->records[path];
  if (!exists) {
    // Missing now: said at once; asked again it is read when it is back.
    r.stamp = FileStamp();
    r.entry = Entry{State::Failed, nullptr, error};
    return r.entry;
  }
  if (r.stamp != stamp) {
    r.stamp = stamp;
    r.entry = Entry();
    impl_->details.erase(path);
    // Queued again even while an older read runs: that one read the file
    // as it was, and this one replaces it.
    impl_->jobs.push_back({false, path});
    impl_->wake.notify_one();
  }
  return r.entry;
}

bool Store::GetDetail(const std::string& path, double first, double per_column, int n,
                      Detail& out) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto same = [&](const Detail& d) {
    return d.first == first && d.per_column == per_column && d.n == n;
  };
  auto it = impl_->details.find(path);
  if (it != impl_->details.end() && same(it->second)) {
    if (it->second.min.empty()) return false;  // could not be read: the summary draws
    out = it->second;
    return true;
  }
  auto req = impl_->requested.find(path);
  const bool queued = req != impl_->requested.end();
  if (queued && same(req->second)) return false;
  Detail& want = impl_->requested[path];
  want = Detail();
  want.path = path;
  want.first = first;
  want.per_column = per_column;
  want.n = n;
  if (!queued) {
    impl_->jobs.push_back({true, path});
    impl_->wake.notify_one();
  }
  return false;
}

bool Store::Busy() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->working || !impl_->jobs.empty();
}

void Store::WaitIdle() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->idle.wait(lock, [&] { return !impl_->working && impl_->jobs.empty(); });
}

}  // namespace overview
