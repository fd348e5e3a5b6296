#pragma once

// CPropNeedsTime: the base of the song-time properties. It reaches the document's time host
// through a provider and leaves every musical conversion to it; each conversion asks the
// provider anew (no host is kept).
// Ownership: the provider is borrowed and must outlive the property (the document does).
// Threads: as CProperty.

#include "CProperty.h"
#include "ITimePropertyHost.h"

class CPropNeedsTime : public CProperty
{
public:
    explicit CPropNeedsTime(ITimePropertyHostProvider* pProvider) : m_pProvider(pProvider) {}

    BOOL IsTime() const override { return TRUE; }

    // The provider's current host, or nullptr without a provider or host (borrowed).
    ITimePropertyHost* GetHost() const { return m_pProvider != nullptr ? m_pProvider->GetTimePropertyHost() : nullptr; }
    ITimePropertyHostProvider* GetProvider() const { return m_pProvider; }

    // Characters of measure:beat:tick text: digits and the separators ":", " ", "|", ".".
    static BOOL IsMbtChar(WCHAR ch) { return (ch >= u'0' && ch <= u'9') || ch == u':' || ch == u' ' || ch == u'|' || ch == u'.'; }

protected:
    ITimePropertyHostProvider* m_pProvider;
};
