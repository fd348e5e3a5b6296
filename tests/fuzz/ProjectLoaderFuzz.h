#pragma once

#include <cstddef>
#include <cstdint>

// The project loader's fuzz entry point: loads the bytes as a project file into a fresh
// document (header, table of contents, root, metrics, document with its groove patterns' clips,
// transport) and tears all of it down again. The remote-control factory, the plug-in library's
// classes and the test plug-ins are installed, so that the file's remote-control maps and its
// plug-ins' states are read. Never fails: a refused file is an ordinary outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb);

// The result of the last load through the entry point (S_OK or the error that refused it).
long ProjectLoaderFuzzLastResult();

// Installs what the entry point installs for remote control and plug-ins (once a process; taken
// away when it ends), for a test that makes the files it loads.
void ProjectLoaderFuzzInstallPlugIns();
