#pragma once

// CDomNamedNodeMap: the attributes of one element, as the element has them when asked.
// Ownership: COM-counted; holds one reference on the element's node object.
// Threads: those of its document.

#include "MsXml.h"

#include <atomic>

class CDomNode;

class CDomNamedNodeMap final : public IXMLDOMNamedNodeMap
{
public:
    explicit CDomNamedNodeMap(CDomNode* pElement);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT get_item(long index, IXMLDOMNode** ppItem) override;
    HRESULT get_length(long* pLength) override;

private:
    ~CDomNamedNodeMap();

    std::atomic<ULONG> m_cRef{1};
    CDomNode* m_pElement;  // one reference held
};
