// The speaker's sound as a WAV file: the square waves the speaker plays, at their
// frequencies and for as long as they sound, with the silences between them, so that they
// can be listened to and measured. 8-bit mono PCM at 44,100 samples a second. The file
// starts at the first sound; a silence longer than ten seconds is shortened to ten.
#pragma once
#include <string>

namespace seglisp::platform {

// Starts writing to `path` (created or truncated); false when it cannot be written.
bool open_wav(const std::string& path);
bool wav_open();
// The speaker changes now to a square wave of this frequency (0: silent).
void wav_speaker(double frequency_hz);
// Writes what is pending and completes the file.
void close_wav();

}  // namespace seglisp::platform
