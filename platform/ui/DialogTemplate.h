#pragma once

// Dialog templates: the Windows DLGTEMPLATE / DLGTEMPLATEEX layouts and a parsed form of
// them (the dialog's frame, font and controls) that dialog creation walks. Parsing checks
// every read against the template's size; a damaged template is refused.
// Threads: [any]; plain functions and values.

#include "WinTypes.h"
#include "WinError.h"

#include <cstddef>
#include <string>
#include <vector>

// Dialog styles.
#ifndef DS_SETFONT
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_3DLOOK 0x04L
#define DS_FIXEDSYS 0x08L
#define DS_NOFAILCREATE 0x10L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)
#endif

#pragma pack(push, 2)
struct DLGTEMPLATE
{
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
};
struct DLGITEMTEMPLATE
{
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18);
static_assert(sizeof(DLGITEMTEMPLATE) == 18);
typedef const DLGTEMPLATE* LPCDLGTEMPLATE;
typedef DLGTEMPLATE* LPDLGTEMPLATE;
typedef const DLGITEMTEMPLATE* LPCDLGITEMTEMPLATE;

// A class, menu or title of a template: a number (0xFFFF and a 16-bit ordinal) or a text.
struct CDlgNameOrOrdinal
{
    bool bOrdinal = false;
    WORD wOrdinal = 0;
    std::u16string name;

    bool IsEmpty() const { return !bOrdinal && name.empty(); }
};

struct CDlgTemplateItem
{
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    DWORD id = 0;                   // 16 bits in a DLGTEMPLATE (0xFFFF for -1), 32 in an extended one
    CDlgNameOrOrdinal windowClass;  // ordinals 0x80..0x85: Button, Edit, Static, ListBox, ScrollBar, ComboBox
    CDlgNameOrOrdinal title;
    std::vector<BYTE> creationData;

    // The class name: the predefined name of an ordinal class, else the text.
    std::u16string ClassName() const;
};

struct CDlgTemplateInfo
{
    bool bEx = false;
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    CDlgNameOrOrdinal menu;
    CDlgNameOrOrdinal windowClass;
    std::u16string title;
    bool bFont = false;       // DS_SETFONT (or DS_SHELLFONT): the font fields below are set
    WORD pointSize = 0;       // 0x7FFF: the message-box font, no face follows
    WORD weight = 0;          // extended templates only
    BYTE italic = 0;
    BYTE charSet = 0;
    std::u16string faceName;
    std::vector<CDlgTemplateItem> items;
};

// [any] Parses the template at pTemplate, cbTemplate bytes long (SIZE_MAX when the caller
// vouches for a well-formed template in memory of unknown size, as CreateDialogIndirectParam
// does). Recognises the extended form by its version 1 and signature 0xFFFF. E_POINTER for
// a null argument; HRESULT_FROM_WIN32(ERROR_INVALID_DATA) for a damaged template.
HRESULT ParseDialogTemplate(const void* pTemplate, size_t cbTemplate, CDlgTemplateInfo* pInfo);

// [any] The module's RT_DIALOG resource: its bytes (for CreateDialogIndirectParam) and size.
// nullptr with the lookup's error.
LPCDLGTEMPLATE FindDialogTemplate(HINSTANCE hInstance, LPCWSTR lpTemplateName, DWORD* pcbTemplate);

// [any] FindDialogTemplate and ParseDialogTemplate in one.
HRESULT LoadDialogTemplate(HINSTANCE hInstance, LPCWSTR lpTemplateName, CDlgTemplateInfo* pInfo);
