/*
 * Keeps the cancel request in one process-wide atomic flag, which stays set until a CancelScope is
 * destroyed.
 */
#include "render/cancel.h"

#include <atomic>

namespace sonbus {

namespace {
std::atomic<bool> g_cancel{false};
}  // namespace

void RequestCancel() { g_cancel.store(true); }

bool Cancelled(std::string& error) {
  if (!g_cancel.load()) return false;
  error = "cancelled";
  return true;
}

CancelScope::~CancelScope() { g_cancel.store(false); }

}  // namespace sonbus
