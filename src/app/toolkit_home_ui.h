// The toolkit's own preferences when there is no home folder.
#pragma once

// Before the toolkit first reads its preferences: without a home folder
// that exists, they are kept for the session only (no folder is created).
void KeepToolkitPreferencesForSession();
