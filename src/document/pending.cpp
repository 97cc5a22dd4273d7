// PENDING: placeholders until the mix document writer and reader are built
// (issue 4).
#include <string>

#include "document/document.h"

void ApplyMixDocument(const std::string&) {}
std::string ComposeMixDocument(const std::string&) { return std::string(); }
