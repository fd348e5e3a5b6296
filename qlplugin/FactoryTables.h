#pragma once

// QlPlugIn's process-wide tables, filled at run time by CActiveMovieManager::AddFactory:
// - the kit's template table (128 templates and their count), which the kit's class objects
//   and CanUnloadNow read through QlPlugIn's CKitServer;
// - beside each template, its factory's registration interface (null for a page), the kind
//   table and slot that serve it, and its class id (kept here, so that a template outlives a
//   factory whose library was unloaded);
// - one kind table per factory interface: a count (0 to 32), the kind's 32 creation entries
//   (entry n creates from slot n) and 32 factory slots.
// Everything is empty when the library is loaded.
// Threads: [ui]; not locked: factories are added before anything reads the tables.

#include "CKitServer.h"
#include "IPlugInFactories.h"

constexpr int kMaxTemplates = 128;
constexpr int kMaxFactoriesPerKind = 32;

// The kit's creation signature for a wrapper made from the factory in a slot of its kind.
typedef CUnknown* (*PFNKindCreator)(int nSlot, LPUNKNOWN pUnk, HRESULT* phr);

struct CFactoryKindTable
{
    const LPFNNewCOMObject* pEntries;  // the kind's creation entries, entry n for slot n
    int count;
    IPlugInFactory* factories[kMaxFactoriesPerKind];
};

struct CTemplateExtra
{
    IPlugInRegistration* pRegistration;  // the processing factory's second interface, or null
    CFactoryKindTable* pKind;
    int slot;
    CLSID clsid;                          // the template's class id points here
};

// The counts of all tables, to put back what a library added while it was loaded.
struct CTableCounts
{
    int templates;
    int kinds[4];
};

namespace QlTables
{
extern CFactoryTemplate g_Templates[kMaxTemplates];
extern int g_cTemplates;
extern CTemplateExtra g_Extras[kMaxTemplates];
extern CFactoryKindTable g_InPlace;
extern CFactoryKindTable g_BufToBuf;
extern CFactoryKindTable g_Async;
extern CFactoryKindTable g_PropPage;

// The kit's state of this library: the template table, the module handle the kit registers
// (this library's, or the plug-in's while RegisterServer runs), the live objects and locks.
CKitServer& KitServer();

// The factory in a slot of a kind, null when the slot is empty or out of range.
IPlugInFactory* FactoryInSlot(const CFactoryKindTable& table, int nSlot);

CTableCounts SaveCounts();
// Sets every count back and empties the templates and slots above them.
void RestoreCounts(const CTableCounts& counts);
} // namespace QlTables
