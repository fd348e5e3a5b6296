#pragma once

#include "CCollection.h"
#include "Win32.h"

// CGrowBuf: a growable buffer of fixed-size records. The capacity grows in whole granules;
// new records are zero-filled; a failed allocation leaves the buffer as it was.
// Results: 1 done, 0 refused. Ownership: owns its block. Threads: its owner's.
class CGrowBuf : public CCollection
{
public:
    CGrowBuf(int cbElement, int nGrowth, int bShrink);
    CGrowBuf(const CGrowBuf& other);
    // Empties this buffer, takes the source's element size and shrink flag (not its
    // growth) and copies all its records.
    CGrowBuf& operator=(const CGrowBuf& other);
    ~CGrowBuf() override;

    // Copies the source's records [nFirst, nLast) to nIndex, growing the count when needed.
    virtual int CopyFrom(int nIndex, const CGrowBuf& source, int nFirst, int nLast);
    // Sets the count; records between the old and the new count are zero-filled.
    virtual int SetSize(int n);
    // Grows by n, moves the tail up and zero-fills the n new records.
    virtual int InsertSpace(int nIndex, int n);
    // Removes n records at nIndex.
    int RemoveAt(int nIndex, int n = 1);

    int GetSize() const { return m_nCount; }
    int GetCapacity() const { return m_nCapacity; }
    int GetElementSize() const { return m_cbElement; }
    BYTE* GetData() const { return m_pData; }
    BYTE* ElementAt(int nIndex) const { return m_pData + static_cast<size_t>(nIndex) * static_cast<size_t>(m_cbElement); }

protected:
    BYTE* m_pData = nullptr;
    int m_nCount = 0;
    int m_nCapacity = 0;
    int m_cbElement;
    int m_nGrowth;
    int m_bShrink;

private:
    int SetCapacityFor(int n);
};
