/*
 * Checks run-time class information through three small classes that differ in their macro: CShape
 * has type information only, CCircle can also be created dynamically, and CSquare can also be
 * serialized.
 */
#include "Afx.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

class CShape : public CObject
{
    DECLARE_DYNAMIC(CShape)
};

class CCircle : public CShape
{
    DECLARE_DYNCREATE(CCircle)
public:
    // The non-zero default lets the creation test see that the constructor really ran.
    int m_nRadius = 3;
};

class CSquare : public CShape
{
    DECLARE_SERIAL(CSquare)
};

}  // namespace

// Each line names the base class, which forms the chain IsKindOf walks. The 2 is the schema number
// read back below.
IMPLEMENT_DYNAMIC(CShape, CObject)
IMPLEMENT_DYNCREATE(CCircle, CShape)
IMPLEMENT_SERIAL(CSquare, CShape, 2)

namespace
{

TEST(CRuntimeClass, KindsAndCreation)
{
    CCircle circle;
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(circle.IsKindOf(RUNTIME_CLASS(CSquare)));
    EXPECT_FALSE(circle.IsSerializable());
    EXPECT_STREQ(circle.GetRuntimeClass()->m_lpszClassName, "CCircle");

    // CreateObject returns a new heap object that the caller owns, hence the unique_ptr.
    std::unique_ptr<CObject> created(RUNTIME_CLASS(CCircle)->CreateObject());
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_EQ(static_cast<CCircle*>(created.get())->m_nRadius, 3);

    EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr);  // not dynamically creatable

    // Creation by name has to find the class among the registered ones first; unknown and null
    // names give null from FromName.
    std::unique_ptr<CObject> square(CRuntimeClass::CreateObject(u"CSquare"));
    ASSERT_NE(square, nullptr);
    EXPECT_TRUE(square->IsSerializable());
    EXPECT_EQ(square->GetRuntimeClass()->m_wSchema, 2u);
    EXPECT_EQ(CRuntimeClass::FromName("CCircle"), RUNTIME_CLASS(CCircle));
    EXPECT_EQ(CRuntimeClass::FromName(u"CNoSuchClass"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(static_cast<LPCSTR>(nullptr)), nullptr);
}

}  // namespace
