#pragma once

// [ui] Hands the engine's buses the decibel and pan texts of CPropDBFine and CPropPan (their
// volume and balance value texts). Run once at start-up (tests too).
void InstallBusValueTexts();
