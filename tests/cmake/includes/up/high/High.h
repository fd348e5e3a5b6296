/*
 * Declares High, which Low.cpp in the low folder calls.
 */
#pragma once

int High();
