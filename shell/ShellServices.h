#pragma once

// The program-wide services that the start-up installs into the libraries below the shell
// (class factories, engine creators, project-file hooks, the core's shell and UI hooks, the
// guards' message boxes) and removes again at exit, and the singletons deleted at exit.
// Threads: [ui], while no other thread of the program runs.

#include "Win32.h"

// [ui] may block (COM registration). Installs every service, once per call of RemoveProgramServices.
void InstallProgramServices();
// [ui] Removes what InstallProgramServices installed.
void RemoveProgramServices();
// [ui] Deletes the program's singletons in the exit order that exist so far.
void DeleteProgramSingletons();
// [ui] may block. Releases the ASIO host layer's current driver, when one is loaded.
void ReleaseAsioDriverList();
