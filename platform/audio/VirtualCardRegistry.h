#pragma once

class CVirtualSoundCard;

// The virtual sound cards installed for the driver models: the card a driver of that model
// finds as its hardware (0 WDM kernel streaming, 1 DirectSound, 2 ASIO, 3 the ReWire panel
// connection). Without an installed card a driver finds no hardware.
// Ownership: the registry borrows the cards; whoever installs one removes it (null) before the
// card goes. Threads: [any], never blocks.

enum EVirtualCardDriverModel
{
    kVirtualCardWdm = 0,
    kVirtualCardDirectSound = 1,
    kVirtualCardAsio = 2,
    kVirtualCardRewirePanel = 3,
    kVirtualCardDriverModels = 4,
};

// Installs the card for the driver model (null removes it); an unknown model is ignored.
void InstallVirtualCard(int nDriverModel, CVirtualSoundCard* pCard);
// The card installed for the driver model, or null.
CVirtualSoundCard* GetVirtualCard(int nDriverModel);
