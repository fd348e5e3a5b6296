#pragma once

// Installing a table of hooks (a struct of function pointers) where a null member keeps its
// default: the table becomes the defaults, then takes every listed member that the given
// table sets. A null table restores the defaults.
// Threads: as the table's own setter says.
template <class Hooks, class... Members>
void InstallHookTable(Hooks& table, const Hooks& defaults, const Hooks* pGiven, Members Hooks::*... members)
{
    table = defaults;
    if (!pGiven)
        return;
    ((pGiven->*members ? (void)(table.*members = pGiven->*members) : (void)0), ...);
}
