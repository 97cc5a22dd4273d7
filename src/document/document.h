// Mix document: the key table, scrub-and-rewrite and the faders.txt writer
// and reader.
#pragma once

#include <string>

// Keys of faders.txt and prefs.txt; one table serves both files.
extern const char* const Str_hp;
extern const char* const Str_comp;
extern const char* const Str_rms;
extern const char* const Str_nlc;
extern const char* const Str_lim;
extern const char* const Str_fxg;
extern const char* const Str_band1;
extern const char* const Str_band2;
extern const char* const Str_hshelf;
extern const char* const Str_lshelf;
extern const char* const Str_rev;
extern const char* const Str_trev;
extern const char* const Str_rtn;
extern const char* const Str_trtn;
extern const char* const Str_rhp;
extern const char* const Str_rlp;
extern const char* const Str_width;
extern const char* const Str_pos;
extern const char* const Str_shape;
extern const char* const Str_time;      // "t"
extern const char* const Str_pan;       // "p"
extern const char* const Str_inc;
extern const char* const Str_ofs;
extern const char* const Str_ramp;      // "rmp"
extern const char* const Str_vol;       // "v"
extern const char* const Str_sub;
extern const char* const Str_vca;
extern const char* const Str_VCA_List;  // "VCA:"
extern const char* const Str_subname;
extern const char* const Str_vcaname;
extern const char* const Str_cue;
extern const char* const Str_submu;
extern const char* const Str_subso;
extern const char* const Str_pre;
extern const char* const Str_start;
extern const char* const Str_length;
extern const char* const Str_xin;
extern const char* const Str_xout;
extern const char* const Str_head;
extern const char* const Str_tail;
extern const char* const Str_oname;
extern const char* const Str_path;
extern const char* const Str_color;
extern const char* const Str_panlaw;    // "pan"
extern const char* const Str_outbits;
extern const char* const Str_mono;
extern const char* const Str_play;
extern const char* const Str_device;
extern const char* const Str_wavdir;
extern const char* const Str_mixdir;
extern const char* const Str_launch;
extern const char* const Str_dither;
extern const char* const NewLn;         // "\n"
extern const char* const NewLnTb;       // "\t\n"

// 1 when the field equals one of the 52 keys, exactly; 0 otherwise.
int CheckForKey(const char* field);
// Keeps the mix-name line (MixName) and the foreign lines of a faders.txt
// text, in order, one newline each; stops at the end line.
void ScrubEffects(std::string& text);
// Keeps the foreign lines of a prefs.txt text after its first line.
void ScrubPrefs(std::string& text);

// Headless reading and writing of the mix document (no widgets, no status
// line), shared by the editor's commands and by other tools.
// Overlays a faders.txt text on the project: what it does not mention
// keeps its value.
void ApplyMixDocument(const std::string& text);
// Composes the whole faders.txt text from the project onto old_text (the
// previous document, scrubbed of owned lines first).
std::string ComposeMixDocument(const std::string& old_text);

// "Store Faders / Effects": writes faders.txt from the project and reports.
void StageWriteToFile();
// "Recall Faders / Effects": reads faders.txt, reports and refreshes.
void StageReadFromFile();
