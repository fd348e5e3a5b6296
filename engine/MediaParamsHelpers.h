#pragma once

// What the filters that own a CMediaParams share: answering its four interfaces from the
// filter's QueryInterface, and the persisted form of the parameters as a count followed by
// (int32 index, float32 value) pairs.
// Threads: [ui] [engine]; the stream helpers run under the owner's lock.

#include "CMediaParams.h"
#include "ObjIdl.h"

// IMediaParams, IMediaParamInfo, IMediaParamsSetUICallback, IMediaParamsUICallback or
// IMediaParamsRoom of the object (AddRef'd); E_NOINTERFACE for any other id or a null object.
HRESULT QueryMediaParamInterface(CMediaParams* pParams, REFIID riid, void** ppv);

// Writes count, then for each index below count the index and IMediaParams::GetParam's value
// (0 when it fails or there is no object). E_FAIL unless every write moves exactly 4 bytes.
HRESULT SaveParamPairs(IStream* pStream, CMediaParams* pParams, int count);
// Reads the count, then that many pairs, each handed to SetParam (its result ignored). E_FAIL
// on a short read, with the pairs read so far applied.
HRESULT LoadParamPairs(IStream* pStream, CMediaParams* pParams);
