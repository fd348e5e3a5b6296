#pragma once

// The product's version, written into the version record of the program and of every module
// (and, through the program's "FileVersion", into every project file it saves). The program
// may include this header; the resource compiler reads its #define lines.

#define MORVANE_VERSION_MAJOR 2
#define MORVANE_VERSION_MINOR 0
#define MORVANE_VERSION_PATCH 0
#define MORVANE_VERSION_BUILD 217

#define MORVANE_FILE_VERSION_TEXT "2.0.0.217"
#define MORVANE_PRODUCT_VERSION_TEXT "2.0"
#define MORVANE_PRODUCT_NAME "Morvane"
#define MORVANE_COMPANY_NAME "Quillane Music Software"
#define MORVANE_COPYRIGHT "Copyright (C) Quillane Music Software"
