// DMO enumeration on a machine without DirectX Media Objects, and the identities the program
// relies on.

#include "Com.h"
#include "MediaParams.h"

#include <gtest/gtest.h>

namespace
{

// Enumerating audio effects must succeed and yet yield nothing, creating the wrapper filter must
// fail, and three identifiers must print as fixed text. The enumerator and its clone are both
// released down to zero, so a leaked reference shows up as a failure.
TEST(DmoEnum, AudioEffectCategoryIsEmpty)
{
    EXPECT_EQ(E_POINTER, DMOEnum(DMOCATEGORY_AUDIO_EFFECT, DMO_ENUMF_INCLUDE_KEYED, 0, nullptr, 0, nullptr, nullptr));
    IEnumDMO* pEnum = nullptr;
    ASSERT_EQ(S_OK, DMOEnum(DMOCATEGORY_AUDIO_EFFECT, DMO_ENUMF_INCLUDE_KEYED, 0, nullptr, 0, nullptr, &pEnum));
    ASSERT_NE(nullptr, pEnum);
    CLSID ids[4];
    WCHAR* names[4] = {};
    // A start value other than 0 shows that Next itself writes the count, even when it finds
    // nothing.
    DWORD fetched = 99;
    EXPECT_EQ(S_FALSE, pEnum->Next(4, ids, names, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(nullptr, names[0]);
    EXPECT_EQ(S_FALSE, pEnum->Skip(1));
    EXPECT_EQ(S_OK, pEnum->Reset());

    IEnumDMO* pClone = nullptr;
    EXPECT_EQ(S_OK, pEnum->Clone(&pClone));
    ASSERT_NE(nullptr, pClone);
    IUnknown* pUnk = nullptr;
    EXPECT_EQ(S_OK, pClone->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk)));
    // Release returns 1, the reference pClone still holds, and 1 + 1 gives the 2 compared here.
    EXPECT_EQ(2u, pUnk->Release() + 1); // back to one reference after the query's own
    EXPECT_EQ(0u, pClone->Release());
    EXPECT_EQ(0u, pEnum->Release());
}

TEST(DmoWrapperFilter, IsNotAvailable)
{
    // The pointer starts non-null so that the last check proves the failed call cleared it.
    void* p = reinterpret_cast<void*>(1);
    const HRESULT hr = CoCreateInstance(CLSID_DMOWrapperFilter, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                        IID_IUnknown, &p);
    EXPECT_TRUE(hr == REGDB_E_CLASSNOTREG || hr == CLASS_E_CLASSNOTAVAILABLE) << std::hex << hr;
    EXPECT_EQ(nullptr, p);
}

TEST(MediaParamsIds, StandardIdentities)
{
    // A GUID in braces takes 38 characters and a terminator, 39 in all.
    WCHAR text[40];
    GuidToString(GUID_TIME_REFERENCE, text, 40);
    EXPECT_EQ(std::u16string(u"{93AD712B-DAA0-4FFE-BC81-B0CE500FCDD9}"), std::u16string(text));
    GuidToString(CLSID_DMOWrapperFilter, text, 40);
    EXPECT_EQ(std::u16string(u"{94297043-BD82-4DFD-B0DE-8177739C6D20}"), std::u16string(text));
    GuidToString(__uuidof(IMediaParamsUICallback), text, 40);
    EXPECT_EQ(std::u16string(u"{B8E0480A-E08D-4A5D-9228-248017032368}"), std::u16string(text));
}

} // namespace
