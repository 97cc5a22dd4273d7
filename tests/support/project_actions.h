// Helpers for the undo history tests: a byte copy of the whole project made
// from the globals themselves (not from the history's own list, so that a
// table the history forgot shows up), and random projects and user actions
// driven through the windows' own operations.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Every table and setting of the project, one after the other.
Bytes ProjectBytes();
// The same into out, reusing its memory.
void ProjectBytes(Bytes& out);

// The bytes of `now` that differ from `base` (same size), as (offset, byte).
using SparseBytes = std::vector<std::pair<std::uint32_t, unsigned char>>;
SparseBytes DifferenceFrom(const Bytes& base, const Bytes& now);

// Where two project copies first differ, for failure messages.
std::size_t FirstDifference(const Bytes& a, const Bytes& b);

// A project with random points, times, names, effects, routing, reverb and
// render settings (the windows are not refreshed).
void MakeRandomProject(std::mt19937& rng);

// One random user action through a window's operation: a strip, header or
// index list edit, an Effects or Reverb slider or toggle, a matrix click, a
// Preferences change, a name or cue edit, or a recall of the project files
// in the working folder. Moves the time index, bank, channel and pages now
// and then. Stores are not among them: they are never undone.
void RandomAction(std::mt19937& rng);
