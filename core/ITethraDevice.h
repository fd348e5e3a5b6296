#pragma once

// ITethraDevice: the ReWire device wrapper's face to the host. The host creates the wrapper
// (CLSID_Tethra) in-process, lists the ReWire devices through a temporary instance, and binds one
// instance per track instrument to a device by name, opens it, launches or quits the device's
// panel program and closes it again. ITethraDevice2 is the same interface under a second id: one
// pointer answers both, and slots 14 and 15 are reached through either.
// Names cross as ANSI text in caller buffers. Threads: the host's UI thread ([ui] may block);
// SetHostPlayState and SetIdleDrive [any] never block.

#include "Com.h"

// The wrapper's class ("Quillane ReWire Wrapper").
DEFINE_GUID(CLSID_Tethra, 0x023184E2, 0x2BB5, 0x4298, 0xBF, 0x6B, 0x7B, 0xB2, 0x11, 0xE1, 0x02, 0xCD);

struct ITethraDevice : public IUnknown
{
    // The number of ReWire devices on this machine.
    virtual HRESULT GetDeviceCount(int* pCount) = 0;
    // Copies at most length bytes of device index's name and always terminates it in the last
    // byte. E_INVALIDARG for a length of 0 or less or an index out of range.
    virtual HRESULT GetDeviceName(int index, char* buffer, int length) = 0;
    // Binds this instance to the device of exactly this name. E_INVALIDARG for no such device,
    // E_UNEXPECTED when the instance is bound to another one.
    virtual HRESULT SelectDevice(const char* name) = 0;
    // Opens the bound device (counted per device) and makes the output pins.
    virtual HRESULT OpenDevice() = 0;
    // The open count of the device of the first instance bound to name (null: this instance);
    // E_FAIL when no instance is.
    virtual HRESULT GetDeviceOpenCount(const char* name, int* pCount) = 0;
    // Gives up this instance's opening; the last one closes the device (waiting at most
    // timeoutMs for the library to agree). E_FAIL while the panel program runs.
    virtual HRESULT CloseDevice(unsigned int timeoutMs) = 0;
    virtual HRESULT LaunchPanelApp() = 0;
    // S_OK while the open device's panel program runs, else S_FALSE.
    virtual HRESULT IsPanelAppLaunched() = 0;
    // Asks the panel program to quit and waits at most timeoutMs for it (S_FALSE at the time-out).
    virtual HRESULT QuitPanelApp(unsigned int timeoutMs) = 0;
    virtual HRESULT SetPanelLaunchPending(BOOL bPending) = 0;
    // S_OK when a panel launch is pending, else S_FALSE.
    virtual HRESULT IsPanelLaunchPending() = 0;
    // Non-zero: the device is told the host stands still whatever the transport does.
    virtual HRESULT SetHostPlayState(int hold) = 0;
    // The idle thread drives the device once more although the filter streams.
    virtual HRESULT SetIdleDrive(BOOL bDrive) = 0;

protected:
    ~ITethraDevice() = default;
};
MORVANE_DEFINE_IID(ITethraDevice, 0xA56FBF5D, 0x144B, 0x4CD7, 0xA8, 0x66, 0x08, 0x85, 0x65, 0xF4, 0x85, 0x1A);

// The second id of the same interface.
typedef ITethraDevice ITethraDevice2;
DEFINE_GUID(IID_ITethraDevice2, 0x4D950390, 0xFFD4, 0x4593, 0xB7, 0x73, 0xCA, 0x99, 0xA5, 0x8E, 0x1D, 0x7D);
