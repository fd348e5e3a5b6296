#pragma once

// IModelDocument: an application document that holds a project model. A view is given the
// document it is attached to (CView::GetDocument, or the one its creator hands it) and reads its
// model through it with ModelOf, never through the program's open document; a view's helper
// reads its view's model. The model may be replaced while the document lives (a new or opened
// project), so a view asks each time rather than keeping the pointer.
// Implemented by the shell's document (CMorvaDoc); tests that make views make a document of
// their own that implements it.
// Threads: [ui].

class CDocument;
class CMidiDoc;

class IModelDocument
{
public:
    // [ui] never blocks. The document's project model (borrowed); null while it has none.
    virtual CMidiDoc* GetMidiDoc() const = 0;

protected:
    ~IModelDocument() = default;
};

// [ui] never blocks. The model of the document: null for a null document, one that does not
// implement IModelDocument, or one without a model.
CMidiDoc* ModelOf(const CDocument* pDocument);
