// The stream of facts meant for a program (sonbus --facts FD): one
// "key: value" line per fact, the keys and their values as the catalogue
// (model/facts.h) gives them. Every line is flushed as it is written, so a
// reader sees each fact when it is known.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace sonbus {

class FactsOut {
 public:
  FactsOut() = default;
  // Writes to out (none when null), starting with the version line.
  explicit FactsOut(std::FILE* out);
  bool On() const { return out_ != nullptr; }
  // One fact; key as in the catalogue, number for its "#" (-1: none).
  void Put(const char* key, std::string_view value, int number = -1);
  void Warning(const std::string& text);
  // The lines put from Hold until Release go out together, at Release.
  void Hold() { held_ = true; }
  void Release();
  // Whether every line so far was written; else why not.
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  std::FILE* out_ = nullptr;
  std::string error_;
  bool held_ = false;
};

}  // namespace sonbus
