// The arithmetic behind the Effects window's channel selectors and the
// Submix and VCA matrices: slots, pages and in-use flags (plain logic, no
// widgets; the windows are in effects_ui.h).
#pragma once

// Slot chosen by the "Channel" selector: the truncated spinner value, kept
// within regular channels 1..127.
int RegularSelectorSlot(double spinner_value);
// Slot chosen by the "Submix" selector: truncated (spinner value + 127), at
// most 135 (submix 8) and never below 128 (submix 1). Sets *clamped_high when
// the value had to come down to 135.
int SubmixSelectorSlot(double spinner_value, bool *clamped_high);
// Pages of five channels in the matrices: 26, the last holding 126 and 127.
constexpr int MATRIX_BANKS = 26;
// First routing-table row of a matrix page: 5 x truncated (bank - 1), kept
// within the 26 pages.
int MatrixPageBase(double bank_value);
// True when row (0..4) of the page starting at base shows a channel
// (1..127); the last page's rows 2..4 show none.
bool MatrixRowHasChannel(int base, int row);
// Recomputes the eight in-use flags from all 128 rows of a routing table: a
// flag is 1 when some row holds exactly 1 in its column.
void RecomputeInUse(const int (*assign)[8], int *in_use);
