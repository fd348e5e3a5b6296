#pragma once

// CRegistryStore: the registry's keys and values, one tree per root, kept in memory and in one
// text file per root in the user's configuration folder.
// Ownership: one process-wide instance (Instance()); the trees are owned by it.
// Threads: [any] may block. Every access runs under m_mutex; every disk access also holds the
// root's file lock (flock on "<root>.lock"), so that two processes of the same user share the
// store: a reader rereads a file that changed on disk.
// Writes: a change is made in memory and stays pending until the root is flushed (a key of it
// is closed outside a batch, RegFlushKey, the end of a batch, the end of the process), so that a
// run of changes costs one write.
// A flush rereads the file under the lock when another process changed it and applies this
// process's pending changes (what differs from the tree as the file held it) to that tree, so
// that neither process loses the other's changes. A file is written whole to a temporary file,
// synced and renamed over the old one, so a crash or a failed write leaves the previous file
// intact. A damaged file is set aside and reported.

#include "RegApi.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct CRegValue
{
    std::u16string name;  // as first written
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct CRegNode
{
    std::u16string name;       // as first written
    std::u16string className;  // set when the key is created
    std::vector<CRegValue> values;                               // in the order they were made
    std::map<std::u16string, std::unique_ptr<CRegNode>> subKeys;  // by folded name

    CRegValue* FindValue(const std::u16string& name);
    CRegNode* FindSubKey(const std::u16string& name) const;
};

class CRegistryStore
{
public:
    enum { kRootClasses = 0, kRootCurrentUser = 1, kRootLocalMachine = 2, kRootCount = 3 };

    static CRegistryStore& Instance();

    // [any] never blocks. The name compared when names are matched: upper case for the Latin
    // letters (ASCII and Latin-1), everything else as is.
    static std::u16string Fold(const std::u16string& name);

    // [any] never blocks. "HKEY_CURRENT_USER", ...
    static const char* RootName(int root);

    // [any] may block. Runs read(root node) on the current tree of the root, reread from disk
    // first when the file changed. Returns what read returns.
    LSTATUS Read(int root, const std::function<LSTATUS(const CRegNode&)>& read);

    // [any] may block. Runs change(root node, changed) on the current tree (reread from disk
    // first when the file changed); what it changes stays pending until the root is flushed.
    // ERROR_CANTWRITE when the file exists but cannot be read (it is never written over).
    LSTATUS Modify(int root, const std::function<LSTATUS(CRegNode&, bool&)>& change);

    // [any] may block. Writes the root's pending changes. ERROR_CANTWRITE (ERROR_DISK_FULL for
    // a full disk) when the write fails: the file stays as it was and the changes stay pending.
    LSTATUS Flush(int root);
    // [any] may block. Flushes every root (at the end of the process, and before a fork).
    void FlushAll();

    // [any] never blocks. A batch of changes (see CRegistryBatch): while one is open anywhere in
    // the process, closing a key writes nothing and its root's changes stay pending.
    void BeginBatch();
    // [any] may block. Ends a batch; the end of the last open one flushes every root. The first
    // failed flush's status, else ERROR_SUCCESS.
    LSTATUS EndBatch();
    // [any] never blocks. Whether a batch is open.
    bool InBatch() const { return m_batches.load(std::memory_order_acquire) > 0; }

    // [any] never blocks. Test hook: while set, every write of a store file fails part-way
    // (after some bytes of the temporary file were written), as a full disk would.
    static void SetFailWritesForTest(bool fail);

    // [any] never blocks. The folder holding the store files: $MORVANE_CONFIG_DIR, else
    // $XDG_CONFIG_HOME/morvane, else ~/.config/morvane, followed by "/registry".
    static std::string Folder();

    // [any] never blocks. The file of a root in the folder.
    static std::string FilePath(int root);

private:
    struct CFileStamp
    {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modifiedNs = 0;
        uint64_t generation = 0;  // counted up in the lock file by every write: a file rewritten
                                  // at the same size within the clock's granule on a reused
                                  // inode still shows as changed

        bool operator==(const CFileStamp& other) const = default;
    };

    struct CRoot
    {
        std::unique_ptr<CRegNode> tree;
        std::string path;   // the file the tree was read from
        CFileStamp stamp;  // of that file when read or written
        bool loaded = false;
        bool unreadable = false;  // the file exists but could not be read: never written over
        std::unique_ptr<CRegNode> base;  // the tree as the file held it when the first pending
                                         // change was made; null while nothing is pending
    };

    CRegistryStore();
    ~CRegistryStore();

    static CFileStamp Stamp(const std::string& path, const std::string& lockPath);
    static std::string LockPath(int root);
    bool IsCurrent(const CRoot& root, const std::string& path) const;
    void LoadLocked(int root, const std::string& path);  // holds the file lock
    void RefreshLocked(int root, const std::string& path);  // LoadLocked keeping what is pending
    int LockFile(int root, bool create);  // returns the descriptor, or -1
    LSTATUS SaveLocked(int root, int lockFd);  // holds the file lock

    std::recursive_mutex m_mutex;
    CRoot m_roots[kRootCount];  // guarded by m_mutex
    std::atomic<int> m_batches{0};  // open batches
};

// The text form of a tree, public for the tests. Parse returns false (with the line number and
// the reason) on anything it does not understand.
namespace RegistryText
{
    std::string Write(const CRegNode& tree, const char* rootName);
    bool Parse(const std::string& text, CRegNode& tree, int* errorLine, std::string* reason);
}
