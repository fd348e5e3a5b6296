/*
 * Declares Low, which High.cpp in the high folder calls.
 */
#pragma once

int Low();
