// Sample projects for tests, benchmarks and fuzz seeds. Plain logic: each
// resets the project with ClearInternalArrays and fills it.
#pragma once

// Makes (slot, stored index) an automation point with these values.
void SetPoint(int slot, int index, float level, float offset = 0, float ramp = 0, float shape = 1);

// The defaults, with the mix name set.
void MakeDefaultProject();
// 40 named channels, 100 active indices with a few points each, a few
// effects, two submixes and a VCA.
void MakeTypicalProject();
// Everything in use: all 512 indices and all 144 points active with offset,
// ramp and shape, every effect on for every slot, every pan set, every
// submix and VCA routed from all 127 channels, reverb filters on.
void MakeFullProject();
