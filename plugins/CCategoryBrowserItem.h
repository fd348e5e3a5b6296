#pragma once

// CCategoryBrowserItem: one entry of a category browser (a category, a subcategory or a file),
// and the record a browser's client receives when the user picks, drags or asks about a file.
// Ownership: plain value; the records handed to clients belong to the browser's data.
// Threads: [ui].

#include "CString.h"

struct CCategoryBrowserItem
{
    CString path;   // the full path of the folder or file (empty for the "No Instrument" entries)
    CString name;   // the text shown: a folder's last path component, a file's name without extension
    int id = 0;
    DWORD extra = 0;
};

// The reserved row data of the browser's lists.
enum : int
{
    kBrowserAllRow = -1,
    kBrowserEmptyRow = -2,
    kBrowserNoInstrumentCategory = -3,
    kBrowserNoInstrumentItem = -4,
};
