// The program's icon as pictures for the window manager: each a square of
// 8-bit RGBA rows, rendered from data/faderwerk.svg when the program is
// built (scripts/icon-pixels writes their definition).
#pragma once

struct IconPixels {
  int size;                   // width and height in pixels
  const unsigned char* rgba;  // size * size * 4 bytes, row by row
};

extern const IconPixels kIconPixels[];
extern const int kIconPixelsCount;
