#pragma once

// What the engine makes of this layer, installed in the engine: the creator of the four driver
// models' devices (SetAudioDeviceCreator), the disk reader driver, the audio-file services of
// the bring-up and the audio recorder (the disk cache, the I/O buffers, take files, the file
// system), and the audio events' operations the model and the players use.
// [ui] The application calls it at start-up, before the engine is brought up; tests too.
void RegisterAudioDevices();
