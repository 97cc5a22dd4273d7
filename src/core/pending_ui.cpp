// PENDING: placeholders until the whole-project commands are built (issue 5).
#include "core/core.h"

void SaveAll() {}
void RecallAll() {}
void Mix() {}
