#pragma once

// IInspectorTabNotify: told which page of the tabbed inspector the user selected on its tab
// strip (0 the pattern editor, 1 the loops-and-patterns browser). The tab frame implements it.
// Threads: [ui].

class IInspectorTabNotify
{
public:
    virtual void OnTabSelected(int nIndex) = 0;

protected:
    ~IInspectorTabNotify() = default;
};
