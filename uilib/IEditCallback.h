#pragma once

// IEditCallback: an edit box's owner hears each change of its text.
// Threads: [ui].

class IEditCallback
{
public:
    // The box's text has changed (a character was typed).
    virtual void OnEditChanged() = 0;

protected:
    ~IEditCallback() = default;
};
