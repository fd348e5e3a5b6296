/*
 * Declares Low, whose definition in this folder calls up to High.
 */
#pragma once

int Low();
