#pragma once

// A visitor of a tree of ITreeNode objects: the directory menu, the tree-control filler and the
// category browsers' data are built by visiting the shell tree.
// Threads: [ui].

class ITreeNode;

class CTreeVisitor
{
public:
    virtual ~CTreeVisitor() = default;
    virtual void Visit(ITreeNode* node) = 0;
};
