#pragma once

#include "INivoEventFilter.h"
#include "NivoEvent.h"
#include "PersistClassFactory.h"
#include "PersistClassIds.h"

#include <vector>

// IArpeggiator: the built-in arpeggiator as its track sees it: a MIDI effect (INivoEventFilter)
// with the few operations the track adds. The plug-in library's arpeggiator (class 0x6023)
// implements it and registers its creator, so the track makes one by class id and never links
// the plug-ins. Through QueryInterface it also answers the persistence interfaces (its chunk)
// and the media-parameter interfaces (its twelve parameters).
// Threads: as INivoEventFilter; SetDocumentAmount [ui], never blocks; HasHeldNotes and
// IsEnabled [any], may block briefly.
struct IArpeggiator : public INivoEventFilter
{
    // The song's swing amount, 0 to 1.
    virtual void SetDocumentAmount(float fSwing) = 0;
    // Held notes or pending releases exist.
    virtual BOOL HasHeldNotes() = 0;
    // The Enabled parameter is on.
    virtual BOOL IsEnabled() = 0;
    // [audio] never blocks. Stored automation targets exist.
    virtual BOOL HasAutomationTargets() = 0;
    // [audio] never blocks, never allocates. An automation event (value 0) per target at each
    // step start in first..last, appended while the list has room (its reserved capacity):
    // S_FALSE while disabled, without targets, when the first step lies after last, or when the
    // note lock is busy.
    virtual HRESULT GenerateEvents(std::vector<::NivoEvent>* pEvents, LONG firstTick, LONG lastTick) = 0;

protected:
    ~IArpeggiator() = default;
};
MORVANE_DEFINE_IID(IArpeggiator, 0x3C61A0D4, 0x52E7, 0x4B9A, 0x8F, 0x13, 0x7D, 0x25, 0xC8, 0x0B, 0x64, 0xE1);

// [ui] A new arpeggiator (one reference), by class id: REGDB_E_CLASSNOTREG while the plug-in
// library has not registered its classes.
inline HRESULT CreateArpeggiatorObject(IArpeggiator** ppOut)
{
    return CreatePersistObject(PersistClassId::Arpeggiator, IID_IArpeggiator, reinterpret_cast<void**>(ppOut));
}
