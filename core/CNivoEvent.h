#pragma once

#include "CJovPersistObject.h"
#include "CSelectableObject.h"
#include "NivoEvent.h"

// CNivoEvent: one MIDI event of the system (notes, controllers, patches, wheel, RPN/NRPN,
// payloads, automation): a value object copied freely, persisted as class 0x6004 (current
// version 1, oldest 0), with a selected flag for the editors and the order in which a
// pattern keeps its events.
// Ownership: owns its payload block (kinds 8..10); copies get their own block.
// Threads: a value; whoever holds it guards it (a pattern under its lock).
class CNivoEvent : public NivoEvent, public CJovPersistObject, public CSelectableObject
{
public:
    static constexpr WORD kClassId = 0x6004;

    CNivoEvent();
    explicit CNivoEvent(LONG lKind);
    CNivoEvent(const CNivoEvent& other);
    CNivoEvent& operator=(const CNivoEvent& other);
    // Moving hands the payload block over.
    CNivoEvent(CNivoEvent&& other) noexcept;
    CNivoEvent& operator=(CNivoEvent&& other) noexcept;
    ~CNivoEvent() override;

    // [any] time, port and channel := 0, then the kind's defaults.
    void SetDefaults();

    LONG GetTime() const { return lTime; }
    void SetTime(LONG lNewTime) { lTime = lNewTime; }
    LONG GetKind() const { return lKind; }
    BOOL IsNote() const { return lKind == NIVO_NOTE; }

    // Controller number (kind 2) or RPN/NRPN number (6, 7); 0 / no effect for other kinds.
    int GetNumber() const;
    void SetNumber(int nNumber);
    // Controller value (kind 2) or RPN/NRPN value (6, 7); 0 / no effect for other kinds.
    int GetValue() const;
    void SetValue(int nValue);

    // Payloads.
    BOOL HasBuffer() const { return lKind == NIVO_RAW || lKind == NIVO_TEXT1 || lKind == NIVO_TEXT2; }
    void FreeBuffer();
    // Kinds 9 and 10 only (else E_FAIL); E_POINTER for a null text.
    HRESULT SetText(LPCWSTR pszText);
    HRESULT SetBufferData(const BYTE* pData, ULONG cb);
    // [any] The payload's bytes, or E_FAIL without one.
    HRESULT GetBufferData(BYTE** ppData, ULONG* pcb) const;

    // [any] Builds the event from a packed MIDI short message (status in bits 0..7).
    // E_INVALIDARG for system messages (the event is unchanged).
    HRESULT SetShortMsg(DWORD dwMessage, BYTE bPort);

    // [any] Sets this event's value from an event of another kind; FALSE when either kind
    // takes no part.
    BOOL ConvertValueFrom(const CNivoEvent& other);

    // [any] Offsets the value by amount (normally -1..1); FALSE when the kind takes no part.
    BOOL OffsetValue(float fAmount);

    // Identity and order.
    BOOL IsSameEvent(const CNivoEvent& other) const;
    BOOL HasSameTarget(const CNivoEvent& other) const;
    BOOL TargetLess(const CNivoEvent& other) const;

    // [any] Diagnostic text.
    CString Dump() const;

    // IJovPersist
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    HRESULT CopyBufferFrom(const CNivoEvent& other);
};

// True when a sorts before b in the order of a pattern's event list: time, then notes first,
// then kind-specific targets and values. Events of different kinds that are both not notes
// are equivalent at one time, so this is not a strict weak order: use it for display order
// and sorted insertion only.
bool CompareNivoEvents(const CNivoEvent& a, const CNivoEvent& b);

// A strict weak order that refines CompareNivoEvents (different non-note kinds at one time
// are ordered by kind): the order for sorting algorithms.
bool CompareNivoEventsStrict(const CNivoEvent& a, const CNivoEvent& b);
