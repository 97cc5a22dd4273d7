// The editor's playback: Space from every window outside a text field, the
// Timeline's Play/Stop button.
#pragma once

// Plays from the locate marker, else from the time of the selected time
// index, or stops what is playing.
void PlaybackToggle();
// Plays from a clock time (restarting what is playing).
void PlaybackStartAt(double seconds);
// Plays the mix file the last Mix wrote, as it was written (restarting
// what is playing); an edit while it plays does not restart it.
void PlaybackStartMixFile();
// Stops what is playing (the sound is dropped at once).
void PlaybackStop();
bool PlaybackRunning();
// Clock time heard now (seconds), NaN when nothing plays.
double PlaybackPosition();
// Installs Space, the Timeline's transport hooks, and the clean-up at exit.
void InstallPlayback();
