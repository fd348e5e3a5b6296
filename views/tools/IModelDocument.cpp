/*
 * Cross-casts a document to IModelDocument; a null document casts to null.
 */
#include "IModelDocument.h"

#include "CDocument.h"

CMidiDoc* ModelOf(const CDocument* pDocument)
{
    const auto* pHolder = dynamic_cast<const IModelDocument*>(pDocument);
    return pHolder != nullptr ? pHolder->GetMidiDoc() : nullptr;
}
