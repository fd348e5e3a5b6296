#pragma once

// [any] The absolute path of a file of this build tree, given relative to the tree: the macros
// morvane_path_definitions (cmake/MorvaneTargets.cmake) defines name their files so, the same
// words in every checkout, and the tree is found at run time as the folder above the running
// program's own (every test program and benchmark is built into the tree's "bin" folder).
// The answer stays valid for the life of the process.
const char* BuildTreePath(const char* pszRelative);
