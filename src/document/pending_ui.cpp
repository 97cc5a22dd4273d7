// PENDING: placeholders until the mix document writer and reader are built
// (issue 4).
#include "document/document.h"

void StageWriteToFile() {}
void StageReadFromFile() {}
