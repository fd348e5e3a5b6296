#pragma once

// CStringMap: one titled name list of an instrument (INivoNameList2): a title of at most 255
// characters, a nominal size and a map from index to name that stays empty here.
// Ownership: COM-counted (starts at 0); the instrument keeps one reference per list it built.
// Threads: [any]; the list does not change after it is made.

#include "INivoNameList.h"

#include <atomic>
#include <map>
#include <string>

class CStringMap : public INivoNameList2
{
public:
    CStringMap(const char* title, LONG size);
    virtual ~CStringMap() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetTitle(char* buffer, LONG length) override;
    HRESULT GetSize(LONG* pSize) override;
    HRESULT GetName(LONG index, char* buffer, LONG length) override;
    HRESULT GetEntryCount(LONG* pCount) override;
    HRESULT GetFirst(POSITION* pPosition) override;
    HRESULT GetNext(POSITION* pPosition, LONG* pKey, char* buffer, LONG length) override;
    HRESULT GetNameOf(LONG key, char* buffer, LONG length) override;

private:
    std::atomic<LONG> m_cRef{0};
    std::string m_title;
    LONG m_size;
    std::map<LONG, std::string> m_names;
};
