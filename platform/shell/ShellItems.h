#pragma once

// The namespace's items inside this layer: what an item of an ID list is, where a folder lies
// on this machine, its names, attributes, contents and order.
// Threads: [ui] (they read the disk and the environment).

#include "ShlObj.h"

#include <string>
#include <vector>

namespace shellns
{

enum ItemKind : BYTE
{
    kKindVirtual = 1,   // data: one VirtualId byte
    kKindDrive = 2,     // data: the upper-case drive letter
    kKindEntry = 3,     // data: the host name as stored on disk
};

enum VirtualId : BYTE
{
    kVirtualDocuments = 1,
    kVirtualComputer = 2,
    kVirtualNetwork = 3,
};

enum ItemFlags : BYTE
{
    kItemFolder = 1,
};

struct Item
{
    BYTE kind = 0;
    BYTE flags = 0;
    std::string data;

    bool IsFolder() const { return kind != kKindEntry || (flags & kItemFolder) != 0; }
    bool operator==(const Item& other) const = default;
};

// Items from the desktop down; empty is the desktop itself.
using ItemPath = std::vector<Item>;

Item VirtualItem(VirtualId id);
Item DriveItem(char letter);

// A new list (task allocator) of the items; null when out of memory.
LPITEMIDLIST MakeIdList(const ItemPath& items);
// Appends the items of a list; false (out unchanged in meaning) for an item not of this layer.
bool DecodeIdList(LPCITEMIDLIST pidl, ItemPath& out);

// The special folders' class names.
extern const char16_t kDocumentsClass[];
extern const char16_t kComputerClass[];
extern const char16_t kNetworkClass[];

// The host folders.
std::string DocumentsHostFolder();
std::string DesktopHostFolder();

// The host path of the folder or file the items name; empty for a virtual folder.
std::string HostPathOf(const ItemPath& items);

// Names: SHGDN_* forms of the last item.
std::u16string NameOf(const ItemPath& items, DWORD flags);

// SFGAO_* of the last item, limited to the requested bits (subfolders are looked for only
// when SFGAO_HASSUBFOLDER is asked).
ULONG AttributesOf(const ItemPath& items, ULONG requested);

// The children of a folder, in the namespace's order; false when it cannot be read.
bool ListChildren(const ItemPath& folder, DWORD contentFlags, std::vector<Item>& children);

// A display name below a folder: the desktop takes full paths and class names, other folders
// names below them.
HRESULT ParseName(const ItemPath& folder, const std::u16string& name, ItemPath& out);

// Whether the folder may be entered: a real, readable folder whose name is UTF-8 and that is
// not a link back to a folder on its own path.
bool CanEnter(const ItemPath& items);

// Negative, 0 or positive: folders first, then names without regard to case, then bytes.
int Compare(const ItemPath& a, const ItemPath& b);

// The picture of the item in the small-icon list.
int IconOf(const ItemPath& items, bool open);

} // namespace shellns
