// Cancelling a render: a request that may come from a signal handler at any
// moment, checked by the render between its steps.
#pragma once

#include <string>

namespace sonbus {

// Asks the render to stop (safe from a signal handler): the render under
// way, or the next one when none is, fails with "cancelled" and leaves no
// file behind.
void RequestCancel();

// Whether a cancel has been requested; if so, error says "cancelled".
bool Cancelled(std::string& error);

// A render's hold on the cancel request: a request that came before the
// render (while the project was read) or during it is used up by it.
class CancelScope {
 public:
  CancelScope() = default;
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;
};

}  // namespace sonbus
