#pragma once

// CRcWriter: writes the C++ source that carries a module's resources: one byte array per
// resource, the directory exported as MorvaneResources (see platform/base ResourceApi.h), and
// the version record also placed in the ELF section that GetFileVersionInfo reads.
// Threads: single-threaded build tool.

#include "RcCompiler.h"

#include <string>
#include <vector>

class CRcWriter
{
public:
    static std::string Source(const std::vector<CRcResource>& resources, const std::vector<std::string>& inputs);
};
