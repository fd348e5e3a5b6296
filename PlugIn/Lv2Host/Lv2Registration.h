#pragma once

// The module's self-registration. Every plug-in the world lists gets its class key (its name,
// the module as its server); an instrument also its key under "NivoSoftSynths" (where the
// soft-synth list looks), an effect its filter-mapper record with an audio input and output
// and its "QuillanePlugIns" key with the LV2 class as its description (where the effect list
// looks). The module's own list of what it registered ("Lv2HostPlugIns", each class id with its
// URI) lets the next registration first take away every earlier one, so a plug-in no longer
// installed leaves no entry behind (a project that uses it finds it missing). All of it is one
// registry batch: the store is written once, at the end.
// Threads: [ui] may block (reads the world, registry I/O).

#include "CFactoryTemplate.h"

// Registers the page's template and every plug-in under the module's path.
HRESULT Lv2RegisterAll(const CFactoryTemplate& pageTemplate, LPCWSTR pszModulePath);
// Takes away everything the module registered, the page's template too.
HRESULT Lv2UnregisterAll(const CFactoryTemplate& pageTemplate, LPCWSTR pszModulePath);
