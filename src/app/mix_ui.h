// Mix: the three project files written and the engine run with a progress
// window.
#pragma once

class EngineRun;
class Fl_Box;
class Fl_Button;
class Fl_Double_Window;
class Fl_Progress;

void Mix();  // writes the three files and runs the engine with a progress window

// The progress window of a running mix, built on the first Mix: a bar fed
// by the engine's progress lines, a Cancel button that stops the engine,
// and the engine's last error line.
extern Fl_Double_Window* MixProgressWindow;
extern Fl_Progress* MixProgressBar;
extern Fl_Button* MixCancelButton;
// The engine's last error line, under the bar.
extern Fl_Box* MixMessage;
// True while Mix waits for the engine.
bool MixRunning();
// Waits for a started engine run while the event loop goes on, showing the
// progress window when the program has a window on screen; Cancel and
// closing the window stop the engine. Returns once the engine has ended.
void WaitForEngine(EngineRun& run);
