#pragma once

// The namespace's small-icon list: one 16 x 16 picture per ShellIconIndex, made on first use
// and kept for the life of the process (never destroy it). Threads: [ui].

#include "ImageListApi.h"

namespace shellns
{
HIMAGELIST SmallIconList();
}
