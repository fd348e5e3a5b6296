/*
 * Declares High, whose definition in this folder calls down to Low.
 */
#pragma once

int High();
