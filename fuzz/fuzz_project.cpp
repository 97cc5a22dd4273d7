// The whole project settles through the program's own commands: three
// texts (the input cut at its first two 0xFF bytes) become faders.txt,
// tracks.txt and prefs.txt; Recall All into a fresh project then Store All
// gives S1; Recall All of S1 into a fresh project then Store All gives S1
// again, byte for byte, for all three files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/commands.h"
#include "model/model.h"
#include "settle.h"

namespace {

const char* const kFiles[] = {"faders.txt", "tracks.txt", "prefs.txt"};

// A folder of its own for one input, in memory where the system has it
// (each store syncs its file); entered, and left and removed by LeaveFolder.
std::string EnterFreshFolder() {
  char in_memory[] = "/dev/shm/fuzz-project-XXXXXX";
  char on_disk[] = "/tmp/fuzz-project-XXXXXX";
  const char* folder = ::mkdtemp(in_memory);
  if (folder == nullptr) folder = ::mkdtemp(on_disk);
  if (folder == nullptr || ::chdir(folder) != 0) std::abort();
  return folder;
}

void LeaveFolder(const std::string& folder) {
  for (const char* name : kFiles) ::unlink(name);
  if (::chdir("/") != 0) std::abort();
  ::rmdir(folder.c_str());
}

void WriteFiles(const std::string texts[3]) {
  for (int i = 0; i < 3; ++i) {
    std::string error;
    if (!WriteFileAtomically(kFiles[i], texts[i], error)) std::abort();
  }
}

std::string Files() {
  std::string all;
  for (const char* name : kFiles) {
    std::string text, error;
    ReadWholeFile(name, text, error);
    all += std::string("--- ") + name + "\n" + text;
  }
  return all;
}

std::string RecallAndStoreAll() {
  ClearInternalArrays();
  RecallAll();
  SaveAll();
  return Files();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = EnterFreshFolder();
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string texts[3];
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t cut = i < 2 ? input.find('\xff', start) : std::string::npos;
    texts[i] = input.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    if (cut == std::string::npos) {
      start = input.size();
    } else {
      start = cut + 1;
    }
  }
  WriteFiles(texts);
  const std::string s1 = RecallAndStoreAll();
  const std::string s2 = RecallAndStoreAll();
  RequireSettled("Store All after Recall All does not settle", s1, s2);
  LeaveFolder(folder);
  return 0;
}
