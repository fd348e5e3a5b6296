#pragma once

// The four factory interfaces a plug-in hands to QlPlugIn (CActiveMovieManager::AddFactory),
// and the registration interface of a processing factory. They are plain abstract interfaces
// (no IUnknown): a factory lives as long as the plug-in library that made it.
//
// A processing factory object carries IPlugInRegistration as its second interface, right after
// its factory interface (class CMyFactory : public IInPlaceFactory, public IPlugInRegistration):
// QlPlugIn reaches it as the object's second interface pointer.
// Threads: [ui]; QlPlugIn calls them while it registers or creates objects.

#include "Com.h"

// What every factory answers.
struct IPlugInFactory
{
    // The class id QlPlugIn serves the factory's objects under (borrowed, lives with the factory).
    virtual const CLSID* GetCLSID() = 0;
    // The class's name (borrowed).
    virtual LPCWSTR GetName() = 0;

protected:
    ~IPlugInFactory() = default;
};

// A factory of plug-in objects that process audio: CreatePlugIn answers a new object (an
// IUnknown answering IPlugInObject), handed over without a reference for the caller.
struct IProcessingFactory : public IPlugInFactory
{
    virtual IUnknown* CreatePlugIn() = 0;

protected:
    ~IProcessingFactory() = default;
};

// Each kind is its own interface, so that AddFactory knows the kind from the type.
struct IInPlaceFactory : public IProcessingFactory
{
protected:
    ~IInPlaceFactory() = default;
};

struct IBufToBufFactory : public IProcessingFactory
{
protected:
    ~IBufToBufFactory() = default;
};

struct IAsyncFactory : public IProcessingFactory
{
protected:
    ~IAsyncFactory() = default;
};

// A factory of settings pages: CreatePage answers a new page object (an IUnknown answering
// IPlugInPage or IPlugInPage2), handed over without a reference for the caller; the page's
// dialog template is resource GetDialogId (its low 16 bits) of module GetResourceInstance.
struct IPropPageFactory : public IPlugInFactory
{
    virtual IUnknown* CreatePage() = 0;
    virtual HINSTANCE GetResourceInstance() = 0;
    virtual UINT GetDialogId() = 0;

protected:
    ~IPropPageFactory() = default;
};

// What registration writes under HKEY_CLASSES_ROOT "QuillanePlugIns\{clsid}": a description
// and a help file path (8-bit text, or null for none) and a help topic.
struct IPlugInRegistration
{
    virtual LPCSTR GetDescription() = 0;
    virtual LPCSTR GetHelpFilePath() = 0;
    virtual DWORD GetHelpFileTopic() = 0;

protected:
    ~IPlugInRegistration() = default;
};
