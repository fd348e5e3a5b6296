#pragma once

// [ui] Installs the audio Combine's export operations: the other tracks' instruments switched
// off and back on by the bypass functors, and the track's instrument output rendered offline
// through an audio tap into a wave file of the render's format.
void InstallCombineAudioExport();
