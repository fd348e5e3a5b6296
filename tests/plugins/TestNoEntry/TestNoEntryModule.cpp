// A server library that registers a MIDI effect but exports no DllGetClassObject: creating its
// class must fail with CO_E_ERRORINDLL, logged, without a crash.

#include "TestModuleSupport.h"
#include "TestPlugInIds.h"

MVTEST_EXPORT HRESULT DllRegisterServer()
{
    return mvtest::RegisterMidiEffect(CLSID_MvTestNoEntry, MVTEST_NO_ENTRY_NAME);
}

MVTEST_EXPORT HRESULT DllUnregisterServer()
{
    mvtest::UnregisterMidiEffect(CLSID_MvTestNoEntry);
    return S_OK;
}

MVTEST_EXPORT HRESULT DllCanUnloadNow()
{
    return S_OK;
}
