// The source of the precompiled-header targets (cmake/MorvaneTargets.cmake): the header is
// built beside it and used by the libraries and test programs.
