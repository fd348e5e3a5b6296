#pragma once

// CGroovePersistType: the process-wide choice of the clip-stream form that groove clips
// write: form 1 (no link fields) once a project file's root object has been made in the
// process, else form 2. Reading always follows the stream's own version.
// Ownership: one lazily created instance, deleted by DestroyGroovePersistType at exit.
// Threads: [ui].

#include "Win32.h"

class CGroovePersistType
{
public:
    CGroovePersistType() = default;
    virtual ~CGroovePersistType() = default;

    INT32 GetFlag() const { return m_flag; }
    void SetFlag(INT32 flag) { m_flag = flag; }
    // The clip-stream version written: 1 while the flag is 1, else 2.
    INT32 GetStreamVersion() const { return m_flag == 1 ? 1 : 2; }

    // [ui] Lets the project file's root set the flag when it is made: installs this layer's
    // operation in the project-file hooks, keeping the others as they are. Call it after the
    // model has installed its hooks (the model's installer replaces all of them).
    static void InstallProjectFileHook();

private:
    INT32 m_flag = 0;
};

// [ui] The instance, created on first use (null when memory is exhausted).
CGroovePersistType* GetGroovePersistType();
// [ui] Deletes the instance (application exit).
void DestroyGroovePersistType();
