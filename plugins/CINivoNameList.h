#pragma once

// CINivoNameList: one instrument definition as an INivoNameList; texts are copied out in the
// ANSI code page, cut to the buffer and always terminated.
// Ownership: reference counted (starts at 1); the definition is borrowed.

#include "INivoNameList.h"
#include "InstrumentDefs.h"

#include <atomic>

class CINivoNameList final : public INivoNameList
{
public:
    explicit CINivoNameList(const CInstrumentDef* pDef) : m_pDef(pDef) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override;
    HRESULT GetTitle(char* buffer, LONG length) override;
    HRESULT GetSize(LONG* pSize) override;
    HRESULT GetName(LONG index, char* buffer, LONG length) override;

    // Copies text into an ANSI buffer of the size: at most size - 1 bytes, terminated.
    static HRESULT CopyText(const std::u16string& text, char* buffer, LONG length);

private:
    ~CINivoNameList() = default;
    std::atomic<LONG> m_cRef{1};
    const CInstrumentDef* m_pDef;
};
