// The logic tests' status line: the text the status helpers send, caught
// as the control window would show it.
#include <string>

#include "model/model.h"
#include "support/test_support.h"

namespace {

std::string g_status;

void CatchStatus(const char* text) { g_status = text; }

}  // namespace

std::string StatusLine() { return g_status; }

void PrepareProjectTestDisplay() {
  // The status line starts with the status text, as the control window's
  // first refresh shows it.
  SetStatusSink(CatchStatus);
  ShowStatusBuffer();
}
