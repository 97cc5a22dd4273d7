#include "plan/facts_out.h"

#include <cerrno>
#include <cstring>

#include "model/facts.h"

namespace sonbus {

FactsOut::FactsOut(std::FILE* out) : out_(out) {
  if (out_) Put("facts", FactCount(FACTS_VERSION));
}

void FactsOut::Put(const char* key, std::string_view value, int number) {
  if (!out_ || !error_.empty()) return;
  const std::string line = FactLine(key, number, value);
  errno = 0;
  std::fwrite(line.data(), 1, line.size(), out_);
  if (!held_) Release();
}

void FactsOut::Release() {
  held_ = false;
  if (!out_ || !error_.empty()) return;
  // a reader that has gone (a broken pipe) or a full disk: the run fails
  // as it does when its standard output cannot be written
  errno = 0;
  if (std::fflush(out_) != 0 || std::ferror(out_))
    error_ =
        std::string("cannot write the facts: ") + (errno ? std::strerror(errno) : "write error");
}

void FactsOut::Warning(const std::string& text) { Put("warning", FactText(text)); }

}  // namespace sonbus
