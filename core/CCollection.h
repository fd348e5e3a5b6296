#pragma once

// CCollection: the abstract base of the common pointer containers and their typed templates.
// None of them counts or frees the objects it points to; none locks (the owner does).
class CCollection
{
public:
    virtual ~CCollection() = default;
};
