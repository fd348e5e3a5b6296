#pragma once

// Processor detection: one cached answer per process decides whether the SSE kernels run.
// Role: the CPUID probe and the cache of its answers; a switch that forces the plain paths.
// Ownership: process-wide state, no objects.
// Threads: [any]; the cache is filled on first use without a lock (two threads filling it at
// once compute the same values).

#include "WinTypes.h"

// Question number answered with the SSE bit (CPUID function 1, EDX bit 25).
#define CPU_QUESTION_SSE 28

// [any] never blocks. The query routine behind the cache: question 28 is answered with bit 25 of
// the standard feature flags; every answer is 0 when the probe found no CPUID.
unsigned GetCpuInfo(unsigned question);

// [any] never blocks. Fills the answer record on its first call; later calls return at once.
void DetectCpuFeatures();

// [any] never blocks. The cached SSE answer (the first call fills the cache); FALSE while the
// plain paths are forced.
BOOL IsSseAvailable();

// [any] never blocks. TRUE makes IsSseAvailable answer FALSE from now on, so that every caller
// takes its plain path (tests and benchmarks compare both paths); FALSE restores the probe's answer.
void ForceScalarKernels(BOOL force);

// Probe state: 0 not yet probed, 1 probed, -1 no CPUID.
int GetCpuProbeState();
