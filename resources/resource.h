#pragma once

// Ids of the resources in the resource library JovResMv2 (resources/*.mvrc). The program
// includes this header; the resource compiler reads its #define lines.

// Project files
#define IDS_FILE_OPEN_FAILED 16387
#define IDS_FILE_SAVE_FAILED 16388
#define IDS_PROJECT_TYPE_NAME 16801
#define IDS_FILE_INCOMPATIBLE 17050
#define IDS_FILE_FEATURES_MAY_DIFFER 17051

// Command history
#define IDS_UNDO_HISTORY_DEPTH 16415
#define IDS_UNDO_MENU_TEXT 32766
#define IDS_REDO_MENU_TEXT 32767

// Plug-in and application fault messages
#define IDS_PLUGIN_FAULT 271
#define IDS_APP_FAULT 272
#define IDS_FAULT_CAPTION 273
#define IDS_APP_FAULT_CLOSING 274

// The product name
#define IDS_APP_TITLE 57344
