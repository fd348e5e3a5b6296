#pragma once

// CPersistStream: the kit's IPersistStream part of a filter. The stream holds the software
// version as 12 UTF-16 characters ("%011d "), then whatever WriteToStream writes. The object
// that derives from it supplies the IUnknown part (DECLARE_IUNKNOWN) and GetClassID.
// Threads: [ui][engine]; the derived class locks as it needs.

#include "StrmIf.h"

class CPersistStream : public IPersistStream
{
public:
    CPersistStream(IUnknown* punk, HRESULT* phr);

    // IPersistStream. IsDirty: S_OK while dirty. Load reads the version first (a malformed one
    // is VFW_E_INVALID_FILE_FORMAT); Save writes it, then the data, and clears the dirty flag
    // when asked.
    HRESULT IsDirty() override;
    HRESULT Load(IStream* pStm) override;
    HRESULT Save(IStream* pStm, BOOL fClearDirty) override;
    // SizeMax plus the 24 bytes of the version.
    HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override;

    // Hooks of the derived object, in this order.
    virtual DWORD GetSoftwareVersion() { return 0; }
    virtual int SizeMax() { return 0; }
    virtual HRESULT WriteToStream(IStream* /*pStream*/) { return S_OK; }
    virtual HRESULT ReadFromStream(IStream* /*pStream*/) { return S_OK; }
    virtual ~CPersistStream() = default;

    HRESULT SetDirty(BOOL fDirty)
    {
        m_fDirty = fDirty;
        return S_OK;
    }
    // The version read by the last Load.
    DWORD GetFileVersion() const { return mPS_dwFileVersion; }

protected:
    DWORD mPS_dwFileVersion = 0;
    BOOL m_fDirty = FALSE;
};

// Writes n as 12 UTF-16 characters: 11 digits (with a leading '-' when negative) and a space.
HRESULT WriteInt(IStream* pIStream, int n);
// Reads what WriteInt wrote; *phr is VFW_E_INVALID_FILE_FORMAT for anything else.
int ReadInt(IStream* pIStream, HRESULT& hr);
