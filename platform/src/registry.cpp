/*
 * Keeps a Windows-style registry in memory and serves the Reg* calls from it, along with loading
 * and saving of .reg text. The W and A entry points turn their names into wide strings and hand
 * over to shared functions, which load the system files on first use, take the one lock, resolve
 * the handle to a key, split and walk the subkey path, and then read or change the tree. String
 * data is stored as UTF-16LE whichever form wrote it, and is converted again for each reader.
 * Handles share ownership of their key, so a key that is deleted while open stays in memory,
 * marked as deleted, until its last handle is closed. The loader and the saver work on the same
 * tree through the same path and value helpers, without going through handles.
 */
#include <platform/crt.h>
#include <platform/files.h>
#include <platform/registry.h>
#include <platform/sysinfo.h>
#include <platform/trace.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cwctype>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <vector>

#define ERROR_DATATYPE_MISMATCH 1629L
#define ERROR_NOACCESS 998L

namespace
{
// An empty name marks the key's default value, the one .reg files write as @. Nothing is added to
// string data on a set, so it may lack a terminator; GetValue supplies one when reading.
struct Value
{
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data; // strings as UTF-16LE, as Windows stores them
};

// A key owns its children, and open handles may share that ownership.
struct Key
{
    std::wstring name;
    // Non-owning back pointer, null for the root of the tree. A shared_ptr here would form a cycle
    // with `children` and keep both keys alive.
    Key *parent = nullptr;
    std::vector<std::shared_ptr<Key>> children; // in name order, as Windows enumerates them
    std::vector<Value> values;                  // in creation order
    // Set by MarkDeleted when the key leaves the tree. Handles may still hold the key, and Resolve
    // answers them with ERROR_KEY_DELETED.
    bool deleted = false;
    FILETIME lastWrite{};
};

// What a handle number stands for. `access` holds the rights after EffectiveAccess has reduced
// them, not the mask the caller passed.
struct OpenKey
{
    std::shared_ptr<Key> key;
    REGSAM access;
};

// The whole state of the registry. The tree, the handle table, the spare nodes and `next` are used
// with `lock` held; the two flags are atomic because EnsureLoaded reads them before locking.
struct Registry
{
    // Recursive because EnsureLoaded holds it while OrvexRegLoadSystem runs, and OrvexRegLoadText
    // takes it again on the same thread.
    std::recursive_mutex lock;
    // Has no name and no parent. Its children are the hives, which RootChild adds when they are
    // first asked for.
    std::shared_ptr<Key> root = std::make_shared<Key>();
    std::unordered_map<uintptr_t, OpenKey> handles;
    // Nodes of closed handles, taken again by the next opens: a key opened and closed for every read then costs
    // no allocation.
    std::vector<std::unordered_map<uintptr_t, OpenKey>::node_type> spare;
    // Grows by 4 with each open (0x20000, 0x20004, ...) and is not turned back on close, so the
    // number of a closed handle is not given to another key.
    uintptr_t next = 0x20000;
    // While false, API calls do not trigger the load of the system files.
    std::atomic<bool> autoLoad{true};
    // Means a load has begun or is no longer wanted, not that it has finished: EnsureLoaded sets
    // it before loading, and OrvexRegReset sets it without loading.
    std::atomic<bool> loaded{false};
};

// Allocated once and not freed, so the registry can still be used by code that runs while static
// objects are being destroyed.
Registry &R()
{
    static Registry *r = new Registry;
    return *r;
}

void EnsureLoaded();

// towupper follows the C locale in force, so whether two non-ASCII letters match depends on that
// locale.
wchar_t FoldChar(wchar_t c)
{
    return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

// Three-way comparison that ignores case and sets the order of `children`. When one name is a
// prefix of the other the shorter comes first: "ab" against "ABC" finds no difference in two
// characters and returns -1.
int CompareNames(std::wstring_view a, std::wstring_view b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        wchar_t x = FoldChar(a[i]), y = FoldChar(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Names of different length cannot match, so the length test spares most of the character folding
// in the linear searches.
bool SameName(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && CompareNames(a, b) == 0;
}

void Touch(Key &k)
{
    GetSystemTimeAsFileTime(&k.lastWrite);
}

// A linear search that returns null when there is no such child. The shared_ptr it returns keeps
// the key alive even if it is then removed from the tree.
std::shared_ptr<Key> Child(const Key &k, std::wstring_view name)
{
    for (auto &c : k.children)
        if (SameName(c->name, name))
            return c;
    return nullptr;
}

// Does not look for an existing child of the same name: callers try Child first, otherwise the key
// would hold duplicates.
std::shared_ptr<Key> AddChild(Key &k, std::wstring_view name)
{
    auto c = std::make_shared<Key>();
    c->name.assign(name);
    c->parent = &k;
    Touch(*c);
    // Inserting at the sorted position is what lets RegEnumKeyExW use its index directly as a
    // position in name order.
    auto pos = std::lower_bound(k.children.begin(), k.children.end(), c,
                                [](const auto &a, const auto &b) { return CompareNames(a->name, b->name) < 0; });
    k.children.insert(pos, c);
    return c;
}

// The pointer leads into `values` and becomes invalid as soon as a value is added or erased, so
// use it before changing the key.
Value *FindValue(Key &k, std::wstring_view name)
{
    for (auto &v : k.values)
        if (SameName(v.name, name))
            return &v;
    return nullptr;
}

// Marks the whole subtree, since handles may be open on keys further down. It does not detach
// anything; the caller does that afterwards.
void MarkDeleted(Key &k)
{
    k.deleted = true;
    for (auto &c : k.children)
        MarkDeleted(*c);
}

// Erasing may drop the last reference to the child. Callers hold a shared_ptr of their own while
// they still need it.
void RemoveChild(Key &parent, const Key *child)
{
    auto &ch = parent.children;
    ch.erase(std::remove_if(ch.begin(), ch.end(), [&](const auto &c) { return c.get() == child; }), ch.end());
}

// --- text ---

std::vector<BYTE> ToUtf16(const wchar_t *text, size_t count)
{
    std::vector<BYTE> out;
    out.reserve(count * 2);
    auto put = [&](uint16_t u) {
        out.push_back(static_cast<BYTE>(u & 0xFF));
        out.push_back(static_cast<BYTE>(u >> 8));
    };
    for (size_t i = 0; i < count; ++i)
    {
        // Where wchar_t is signed, a negative character becomes a large unsigned number here and
        // ends as U+FFFD below. A lone surrogate is below 0x10000 and is stored unchanged.
        auto c = static_cast<uint32_t>(text[i]);
        if (c >= 0x10000 && c <= 0x10FFFF)
        {
            // Splits a character beyond 16 bits into a surrogate pair. U+1F600 leaves 0xF600,
            // whose upper bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
            c -= 0x10000;
            put(static_cast<uint16_t>(0xD800 + (c >> 10)));
            put(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
        }
        else
            put(static_cast<uint16_t>(c > 0x10FFFF ? 0xFFFD : c));
    }
    return out;
}

// Decodes UTF-16LE, handing each character to `put`; unpaired surrogates become U+FFFD.
template <class Put>
void DecodeUtf16(const BYTE *data, size_t bytes, Put put)
{
    // An odd last byte is no full unit and is dropped.
    size_t units = bytes / 2;
    for (size_t i = 0; i < units; ++i)
    {
        uint32_t u = static_cast<uint32_t>(data[2 * i]) | (static_cast<uint32_t>(data[2 * i + 1]) << 8);
        // The test for a following unit keeps the read of the second half inside the data when a
        // high surrogate comes last.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units)
        {
            uint32_t v = static_cast<uint32_t>(data[2 * i + 2]) | (static_cast<uint32_t>(data[2 * i + 3]) << 8);
            if (v >= 0xDC00 && v < 0xE000)
            {
                // The reverse of the split in ToUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 +
                // 0x200, which is 0x1F600.
                put(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)));
                // Steps over the low half, which would otherwise be seen as unpaired in the next
                // round. After a high surrogate without a partner the next unit is decoded on its
                // own.
                ++i;
                continue;
            }
        }
        put(static_cast<wchar_t>(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u));
    }
}

std::wstring FromUtf16(const BYTE *data, size_t bytes)
{
    std::wstring out;
    DecodeUtf16(data, bytes, [&](wchar_t c) { out += c; });
    return out;
}

// Decides which values are converted between the stored and the caller's encoding. Data of other
// types passes through byte for byte.
bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The text of a string value as a W or A caller sees it, into `out`.
void ExternalText(const Value &v, bool wide, std::vector<BYTE> &out)
{
    // clear() keeps the capacity, which is what lets ExternalForRead reuse its buffer.
    out.clear();
    if (wide)
    {
        // Sizes on the W side count the platform's wchar_t. "A" with its terminator takes 4 stored
        // bytes, and 8 here if wchar_t has four bytes.
        DecodeUtf16(v.data.data(), v.data.size(), [&](wchar_t c) {
            BYTE b[sizeof(wchar_t)];
            std::memcpy(b, &c, sizeof c);
            out.insert(out.end(), b, b + sizeof b);
        });
        return;
    }
    std::wstring text = FromUtf16(v.data.data(), v.data.size());
    std::string narrow;
    // Embedded terminators must survive, so convert piece by piece.
    size_t start = 0;
    // Runs one step past the last character so that the piece after the last NUL, or text without
    // any NUL, is converted too.
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i == text.size() || text[i] == 0)
        {
            narrow += OrvexWideToUtf8(text.substr(start, i - start));
            if (i < text.size())
                narrow += '\0';
            start = i + 1;
        }
    }
    out.assign(narrow.begin(), narrow.end());
}

// The value's bytes as a W or A caller sees them.
std::vector<BYTE> External(const Value &v, bool wide)
{
    if (!IsStringType(v.type))
        return v.data;
    std::vector<BYTE> out;
    ExternalText(v, wide, out);
    return out;
}

// The same for a read under the lock: a value's own bytes for other types, text converted into a buffer the
// thread keeps (good until its next read), so a read costs no allocation once the buffer has held its largest text.
std::vector<BYTE> &ExternalForRead(Value &v, bool wide)
{
    // This reference leads into the tree itself, so the caller must keep the lock until the bytes
    // are copied and must not resize them.
    if (!IsStringType(v.type))
        return v.data;
    // W and A reads share this buffer, so a second string read on the thread overwrites the result
    // of the first.
    static thread_local std::vector<BYTE> kept;
    ExternalText(v, wide, kept);
    return kept;
}

// The way in, opposite to External: takes data as a W or A caller passes it and returns the stored
// form. Null or empty input gives an empty value of whatever type.
std::vector<BYTE> Internal(DWORD type, const BYTE *data, DWORD size, bool wide)
{
    if (data == nullptr || size == 0)
        return {};
    if (!IsStringType(type))
        return std::vector<BYTE>(data, data + size);
    if (wide)
    {
        // Rounds down, so trailing bytes that do not fill a wchar_t are dropped. The copy into
        // `tmp` also spares the code from reading wchar_t through a pointer that may not be
        // aligned.
        size_t count = size / sizeof(wchar_t);
        std::vector<wchar_t> tmp(count);
        if (count)
            std::memcpy(tmp.data(), data, count * sizeof(wchar_t));
        return ToUtf16(tmp.data(), count);
    }
    std::wstring text;
    size_t start = 0;
    // Converts the text between NULs piece by piece and puts the NULs back, so multi-strings keep
    // their separators. "a\0b\0" is split into "a", "b" and an empty last piece.
    for (size_t i = 0; i <= size; ++i)
    {
        if (i == size || data[i] == 0)
        {
            text += OrvexUtf8ToWide(std::string(reinterpret_cast<const char *>(data) + start, i - start));
            if (i < size)
                text += L'\0';
            start = i + 1;
        }
    }
    return ToUtf16(text.data(), text.size());
}

std::wstring Widen(LPCSTR s)
{
    return OrvexUtf8ToWide(s);
}

// --- handles ---

REGSAM EffectiveAccess(REGSAM desired)
{
    // Keeps the six low bits, the rights specific to registry keys. Other flags in the mask are
    // dropped without an error, and the generic rights are mapped onto these six below.
    REGSAM a = desired & 0x3Fu;
    // Generic read becomes the registry rights inside KEY_READ. With the usual Windows value
    // 0x20019 that leaves 0x19: query, enumerate and notify.
    if (desired & 0x80000000u)
        a |= KEY_READ & 0x3Fu;
    if (desired & 0x40000000u)
        a |= KEY_WRITE & 0x3Fu;
    if (desired & (0x10000000u | MAXIMUM_ALLOWED))
        a |= 0x3Fu;
    return a;
}

// Finds a hive or creates it on first use, so hives also come back by themselves after
// OrvexRegReset. It may change the tree, so the lock must be held.
std::shared_ptr<Key> RootChild(const wchar_t *name)
{
    Key &root = *R().root;
    auto c = Child(root, name);
    return c ? c : AddChild(root, name);
}

// HKEY_CLASSES_ROOT has no subtree of its own: it is the Software\Classes key of the local machine
// hive, so a change made through one path shows up under the other.
std::shared_ptr<Key> ClassesRoot()
{
    auto hklm = RootChild(L"HKEY_LOCAL_MACHINE");
    auto software = Child(*hklm, L"Software");
    if (!software)
        software = AddChild(*hklm, L"Software");
    auto classes = Child(*software, L"Classes");
    return classes ? classes : AddChild(*software, L"Classes");
}

// Null means that `h` is not one of the predefined handles; it may still be an open handle or an
// invalid one.
std::shared_ptr<Key> Predefined(HKEY h)
{
    if (h == HKEY_LOCAL_MACHINE)
        return RootChild(L"HKEY_LOCAL_MACHINE");
    if (h == HKEY_CURRENT_USER)
        return RootChild(L"HKEY_CURRENT_USER");
    if (h == HKEY_USERS)
        return RootChild(L"HKEY_USERS");
    if (h == HKEY_CURRENT_CONFIG)
        return RootChild(L"HKEY_CURRENT_CONFIG");
    if (h == HKEY_CLASSES_ROOT)
        return ClassesRoot();
    return nullptr;
}

// Resolves a handle under the lock. LSTATUS out: ERROR_INVALID_HANDLE / ERROR_KEY_DELETED / ERROR_ACCESS_DENIED.
std::shared_ptr<Key> Resolve(HKEY h, REGSAM need, LSTATUS &status)
{
    status = ERROR_SUCCESS;
    // Predefined handles have no entry in the table, so no access check applies to them.
    if (auto p = Predefined(h))
        return p;
    auto it = R().handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == R().handles.end())
    {
        status = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    // Tested before the rights, so a handle to a deleted key reports the deletion even when it
    // also lacks the right asked for.
    if (it->second.key->deleted)
    {
        status = ERROR_KEY_DELETED;
        return nullptr;
    }
    // Each bit of `need` must have been granted. A caller that passes 0 asks for a valid handle
    // and nothing more.
    if ((it->second.access & need) != need)
    {
        status = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    return it->second.key;
}

// Closed-handle nodes kept for reuse, at most.
constexpr size_t kSpareHandles = 16;

// The rights asked for are granted as they are, after reduction by EffectiveAccess. Call with the
// lock held.
HKEY NewHandle(const std::shared_ptr<Key> &key, REGSAM access)
{
    uintptr_t v = R().next;
    R().next += 4;
    if (R().spare.empty())
        R().handles.emplace(v, OpenKey{key, EffectiveAccess(access)});
    else
    {
        // A node taken out of the map may be given a new key, so the allocation of an earlier
        // handle serves the new one.
        auto node = std::move(R().spare.back());
        R().spare.pop_back();
        node.key() = v;
        node.mapped() = OpenKey{key, EffectiveAccess(access)};
        R().handles.insert(std::move(node));
    }
    return reinterpret_cast<HKEY>(v);
}

// The components of a key path, as views into the path's text (which outlives them). Paths seldom have more than
// a few components, so those are kept inline and a path costs no allocation.
class PathParts
{
  public:
    // The first 12 parts stay inline. Pointers from begin() and end() do not survive another
    // push_back, because the storage may switch.
    void push_back(std::wstring_view part)
    {
        if (count_ < inline_.size())
            inline_[count_] = part;
        else
        {
            // Runs on the 13th part: the 12 inline views are copied over first, so the whole path
            // lies in one contiguous block again.
            if (count_ == inline_.size())
                more_.assign(inline_.begin(), inline_.end());
            more_.push_back(part);
        }
        ++count_;
    }
    bool empty() const { return count_ == 0; }
    // Must choose by the same limit as push_back: up to 12 parts are read from the array, more
    // from the vector.
    const std::wstring_view *begin() const { return count_ <= inline_.size() ? inline_.data() : more_.data(); }
    const std::wstring_view *end() const { return begin() + count_; }

  private:
    std::array<std::wstring_view, 12> inline_{};
    std::vector<std::wstring_view> more_;
    size_t count_ = 0;
};

// Splits "a\b\c"; false for a leading separator, an empty inner component or an over-long name.
bool SplitPath(std::wstring_view path, PathParts &parts, LSTATUS &status)
{
    // An empty path succeeds with no parts, and Walk then returns the key it started from. On
    // failure `parts` may already hold the components before the bad one.
    status = ERROR_SUCCESS;
    if (!path.empty() && path[0] == L'\\')
    {
        status = ERROR_BAD_PATHNAME;
        return false;
    }
    size_t i = 0;
    while (i < path.size())
    {
        // For "a\b\" j is 1 and then 3, giving "a" and "b"; i then becomes 4, the length of the
        // path, and the loop ends.
        size_t j = path.find(L'\\', i);
        if (j == std::wstring_view::npos)
            j = path.size();
        // An empty component: in "a\\b" the second separator is found at i itself, with text after
        // it, and the path is refused.
        if (j == i)
        {
            if (j + 1 >= path.size())
                break; // one trailing separator
            status = ERROR_BAD_PATHNAME;
            return false;
        }
        if (j - i > ORVEX_REG_MAX_KEY_NAME)
        {
            status = ERROR_INVALID_PARAMETER;
            return false;
        }
        parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return true;
}

// The key name Walk puts in place of the link. Keys are stored under this name, so enumeration and
// saved files show it rather than the link.
constexpr std::wstring_view kCurrentControlSet = L"ControlSet001";

// Follows the parts down from `k`. Without `create` the first missing part gives null; with it
// each missing level is added and the result is not null. `created` is set to true when something
// was added and is otherwise left alone, so the caller initialises it.
std::shared_ptr<Key> Walk(std::shared_ptr<Key> k, const PathParts &parts, bool create, bool *created)
{
    for (const auto &part : parts)
    {
        // HKLM\SYSTEM\CurrentControlSet is the link to the current control set, as on Windows.
        bool isLink = SameName(part, L"CurrentControlSet") && SameName(k->name, L"SYSTEM") && k->parent &&
                      k->parent->parent == R().root.get() && SameName(k->parent->name, L"HKEY_LOCAL_MACHINE");
        // The link is recognised directly below HKEY_LOCAL_MACHINE\SYSTEM; elsewhere
        // CurrentControlSet is an ordinary name. SYSTEM\CurrentControlSet\Services thus leads to
        // SYSTEM\ControlSet001\Services.
        const std::wstring_view p = isLink ? kCurrentControlSet : part;
        auto c = Child(*k, p);
        if (!c)
        {
            if (!create)
                return nullptr;
            c = AddChild(*k, p);
            if (created)
                *created = true;
        }
        k = c;
    }
    return k;
}

// Finds a key from its full text path ("HKEY_LOCAL_MACHINE\..." or an abbreviation).
std::shared_ptr<Key> RootFromName(const std::wstring &name)
{
    static const struct
    {
        const wchar_t *a;
        const wchar_t *b;
        HKEY key;
    } kRoots[] = {
        {L"HKEY_LOCAL_MACHINE", L"HKLM", HKEY_LOCAL_MACHINE},   {L"HKEY_CURRENT_USER", L"HKCU", HKEY_CURRENT_USER},
        {L"HKEY_CLASSES_ROOT", L"HKCR", HKEY_CLASSES_ROOT},     {L"HKEY_USERS", L"HKU", HKEY_USERS},
        {L"HKEY_CURRENT_CONFIG", L"HKCC", HKEY_CURRENT_CONFIG},
    };
    // Long and short names match without regard to case. A known name also creates its hive if it
    // is not there yet.
    for (const auto &r : kRoots)
        if (SameName(name, r.a) || SameName(name, r.b))
            return Predefined(r.key);
    return nullptr;
}

// `parts` receives views into `full`, so the caller must keep that string alive and unchanged
// while using them.
bool ParseFullPath(const std::wstring &full, std::shared_ptr<Key> &root, PathParts &parts)
{
    size_t slash = full.find(L'\\');
    // Without a separator `slash` is npos and substr takes the whole text as the root name.
    // "HKLM\Software" has it at 4, which gives the root "HKLM" and the single part "Software".
    root = RootFromName(full.substr(0, slash));
    if (!root)
        return false;
    if (slash == std::wstring::npos)
        return true;
    LSTATUS status;
    return SplitPath(std::wstring_view(full).substr(slash + 1), parts, status);
}

std::wstring FullPath(const Key &k)
{
    std::vector<const Key *> chain;
    // Stops at the key without a parent, so the unnamed root adds nothing and the path starts with
    // the hive name. The chain is gathered from the leaf upwards and written out in reverse.
    for (const Key *p = &k; p && p->parent; p = p->parent)
        chain.push_back(p);
    std::wstring out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        if (!out.empty())
            out += L'\\';
        out += (*it)->name;
    }
    return out;
}

// Stores data already in its internal form, for both the API and the .reg loader. An existing
// value keeps its position and the spelling of its name; a new one goes to the end. Rights are the
// caller's concern.
void SetValueInternal(Key &k, std::wstring_view name, DWORD type, std::vector<BYTE> data)
{
    if (Value *v = FindValue(k, name))
    {
        v->type = type;
        v->data = std::move(data);
    }
    else
        k.values.push_back(Value{std::wstring(name), type, std::move(data)});
    Touch(k);
}

// --- the calls, shared by the W and A forms ---

LSTATUS CreateKey(HKEY key, const std::wstring *subKey, REGSAM desired, PHKEY result, LPDWORD disposition)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // Comes before the handle is resolved, so the first call of a process already sees the keys
    // from the system files.
    EnsureLoaded();
    std::lock_guard<std::recursive_mutex> g(R().lock);
    LSTATUS status;
    auto base = Resolve(key, 0, status);
    if (!base)
        return status;
    PathParts parts;
    // A null subkey leaves `parts` empty, and the call then opens the base key itself.
    if (subKey && !SplitPath(*subKey, parts, status))
        return status;
    // Walks once without creating, so that the rights are checked before the tree changes and the
    // disposition is known.
    auto existing = Walk(base, parts, false, nullptr);
    // Resolve has already found this handle, so for a key that is not predefined the table lookup
    // below meets an existing entry and does not insert one.
    if (!existing)
    {
        // Creating needs the right on the handle the new keys go below.
        if (Predefined(key) == nullptr &&
            (R().handles[reinterpret_cast<uintptr_t>(key)].access & KEY_CREATE_SUB_KEY) == 0)
            return ERROR_ACCESS_DENIED;
        bool created = false;
        // Creates all missing levels of the path, not just the last.
        existing = Walk(base, parts, true, &created);
        if (disposition)
            *disposition = REG_CREATED_NEW_KEY;
    }
    else if (disposition)
        *disposition = REG_OPENED_EXISTING_KEY;
    *result = NewHandle(existing, desired);
    return ERROR_SUCCESS;
}

// Like CreateKey, but a missing key is an error and nothing is added below the base. An empty
// subkey gives a second, independent handle to the same key, with rights taken from `desired` and
// not from the base handle.
LSTATUS OpenKeyImpl(HKEY key, std::wstring_view subKey, REGSAM desired, PHKEY result)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    EnsureLoaded();
    std::lock_guard<std::recursive_mutex> g(R().lock);
    LSTATUS status;
    auto base = Resolve(key, 0, status);
    if (!base)
        return status;
    PathParts parts;
    if (!SplitPath(subKey, parts, status))
        return status;
    auto k = Walk(base, parts, false, nullptr);
    if (!k)
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(k, desired);
    return ERROR_SUCCESS;
}

// Returns the data as stored, apart from the text encoding: unlike GetValue it adds no terminator
// and does not filter by type.
LSTATUS QueryValue(HKEY key, std::wstring_view name, LPDWORD type, LPBYTE data, LPDWORD size, bool wide)
{
    if (data != nullptr && size == nullptr)
        return ERROR_INVALID_PARAMETER;
    EnsureLoaded();
    std::lock_guard<std::recursive_mutex> g(R().lock);
    LSTATUS status;
    auto k = Resolve(key, KEY_QUERY_VALUE, status);
    if (!k)
        return status;
    Value *v = FindValue(*k, name);
    if (v == nullptr)
        return ERROR_FILE_NOT_FOUND;
    // For types other than text these are the value's own bytes, so the copy below has to happen
    // while the lock is held.
    const std::vector<BYTE> &bytes = ExternalForRead(*v, wide);
    if (type)
        *type = v->type;
    // Without a size pointer the call just tests that the value exists and reports its type.
    if (size == nullptr)
        return ERROR_SUCCESS;
    // Counted in the caller's encoding: "ab" with its terminator is stored in 6 bytes, an A caller
    // needs 3, and a W caller needs 12 where wchar_t has four bytes.
    DWORD needed = static_cast<DWORD>(bytes.size());
    if (data == nullptr)
    {
        *size = needed;
        return ERROR_SUCCESS;
    }
    // Nothing is copied when the buffer is too small, but type and needed size are reported so
    // that the caller can try again.
    if (*size < needed)
    {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed)
        std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS SetValue(HKEY key, std::wstring_view name, DWORD type, const BYTE *data, DWORD size, bool wide)
{
    // Null data is accepted with size 0, which stores an empty value.
    if (data == nullptr && size != 0)
        return ERROR_NOACCESS;
    if (name.size() > ORVEX_REG_MAX_VALUE_NAME)
        return ERROR_INVALID_PARAMETER;
    EnsureLoaded();
    std::lock_guard<std::recursive_mutex> g(R().lock);
    LSTATUS status;
    auto k = Resolve(key, KEY_SET_VALUE, status);
    if (!k)
        return status;
    SetValueInternal(*k, name, type, Internal(type, data, size, wide));
    return ERROR_SUCCESS;
}

LSTATUS DeleteValue(HKEY key, std::wstring_view name)
{
    EnsureLoaded();
    std::lock_guard<std::recursive_mutex> g(R().lock);
    LSTATUS status;
    auto k = Resolve(key, KEY_SET_VALUE, status);
    if (!k)
        return status;
    auto &vals = k->values;
    auto it = std::find_if(vals.begin(), vals.end(), [&](const Value &v) { return SameName(v.name, name); });
    if (it == vals.end())
        return ERROR_FILE_NOT_FOUND;
    // Later values move up by one, so a caller that deletes while enumerating by rising index
    // skips the next value.
    vals.erase(it);
    Touch(*k);
    return ERROR_SUCCESS;
}

// `tree` decides whether a key with subkeys may go. An empty subkey names the key behind the
// handle itself.
LSTATUS DeleteKey(HKEY key, const std::wstring &subKey, bool tree)
{
    EnsureLoaded();
    std::lock_guard<std::recursive_mutex> g(R().lock);
    LSTATUS status;
    auto base = Resolve(key, 0, status);
    if (!base)
        return status;
    PathParts parts;
    if (!SplitPath(subKey, parts, status))
        return status;
    auto k = Walk(base, parts, false, nullptr);
    if (!k)
        return ERROR_FILE_NOT_FOUND;
    // The key behind HKEY_CLASSES_ROOT lies deeper than the hives, so its parent does not give it
    // away and it needs a test of its own.
    if (k->parent == nullptr || k->parent == R().root.get() || k == ClassesRoot())
        return ERROR_ACCESS_DENIED; // the hives themselves stay
    if (!tree && !k->children.empty())
        return ERROR_ACCESS_DENIED;
    // Marked before it is detached, so handles still open on the key or below it get
    // ERROR_KEY_DELETED from now on. `k` keeps the key alive past RemoveChild.
    MarkDeleted(*k);
    Key *parent = k->parent;
    RemoveChild(*parent, k.get());
    Touch(*parent);
    return ERROR_SUCCESS;
}

// With a subkey, that key goes along with all below it. Without one the key itself stays and loses
// its subkeys and values.
LSTATUS DeleteTree(HKEY key, const std::wstring *subKey)
{
    if (subKey != nullptr && !subKey->empty())
        return DeleteKey(key, *subKey, true);
    EnsureLoaded();
    std::lock_guard<std::recursive_mutex> g(R().lock);
    LSTATUS status;
    auto k = Resolve(key, 0, status);
    if (!k)
        return status;
    // Has to come before clear(): afterwards the subkeys can no longer be reached from here, and
    // open handles would take them for live keys.
    for (auto &c : k->children)
        MarkDeleted(*c);
    k->children.clear();
    k->values.clear();
    Touch(*k);
    return ERROR_SUCCESS;
}

// Type filter of RegGetValue; ERROR_SUCCESS when the type passes.
LSTATUS CheckType(DWORD type, DWORD flags, size_t size)
{
    // Stays 0 for types not listed below, so those pass just when the caller accepts any type.
    DWORD bit = 0;
    switch (type)
    {
    case REG_NONE:
        bit = RRF_RT_REG_NONE;
        break;
    case REG_SZ:
        bit = RRF_RT_REG_SZ;
        break;
    case REG_EXPAND_SZ:
        bit = RRF_RT_REG_EXPAND_SZ;
        break;
    case REG_BINARY:
        bit = RRF_RT_REG_BINARY;
        break;
    case REG_DWORD:
        bit = RRF_RT_REG_DWORD;
        break;
    case REG_MULTI_SZ:
        bit = RRF_RT_REG_MULTI_SZ;
        break;
    case REG_QWORD:
        bit = RRF_RT_REG_QWORD;
        break;
    default:
        break;
    }
    // Accepting any type also skips the size checks below.
    if ((flags & RRF_RT_ANY) == RRF_RT_ANY)
        return ERROR_SUCCESS;
    if ((flags & bit) == 0)
        return ERROR_UNSUPPORTED_TYPE;
    // RRF_RT_DWORD / RRF_RT_QWORD take binary data only of the matching size.
    if (type == REG_BINARY && (flags & RRF_RT_ANY) == RRF_RT_DWORD && size != 4)
        return ERROR_DATATYPE_MISMATCH;
    // For example, a 4-byte REG_BINARY value read with RRF_RT_QWORD passes the type filter and is
    // refused here.
    if (type == REG_BINARY && (flags & RRF_RT_ANY) == RRF_RT_QWORD && size != 8)
        return ERROR_DATATYPE_MISMATCH;
    // Number types of the wrong length can get into the tree, since neither SetValue nor the
    // loader compares length with type.
    if (type == REG_DWORD && size != 4)
        return ERROR_DATATYPE_MISMATCH;
    if (type == REG_QWORD && size != 8)
        return ERROR_DATATYPE_MISMATCH;
    return ERROR_SUCCESS;
}

// Differs from QueryValue in that it takes a subkey, filters by type, expands environment strings
// and terminates text. Most failure paths go through `zero`, which clears the caller's buffer if
// the flags ask for it.
LSTATUS GetValue(HKEY key, std::wstring_view subKey, std::wstring_view name, DWORD flags, LPDWORD type, PVOID data,
                 LPDWORD size, bool wide)
{
    // Clears as many bytes as *size says, so it must run while *size still holds the caller's
    // buffer length.
    auto zero = [&] {
        if ((flags & RRF_ZEROONFAILURE) && data && size)
            std::memset(data, 0, *size);
    };
    // At least one type must be accepted. Asking for REG_EXPAND_SZ without RRF_NOEXPAND is refused
    // unless any type is accepted, because expansion turns such a value into REG_SZ.
    if ((flags & RRF_RT_ANY) == 0 || (data != nullptr && size == nullptr) ||
        ((flags & RRF_RT_REG_EXPAND_SZ) && !(flags & RRF_NOEXPAND) && (flags & RRF_RT_ANY) != RRF_RT_ANY))
    {
        zero();
        return ERROR_INVALID_PARAMETER;
    }
    EnsureLoaded();
    // Held to the end: the bytes handed out may be the value's own.
    std::lock_guard<std::recursive_mutex> g(R().lock);
    LSTATUS status;
    // The query right is asked of the handle when the value lies directly in its key, but not when
    // a subkey is named.
    auto k = Resolve(key, !subKey.empty() ? 0 : KEY_QUERY_VALUE, status);
    if (!k)
    {
        zero();
        return status;
    }
    PathParts parts;
    if (!SplitPath(subKey, parts, status))
    {
        zero();
        return status;
    }
    // A missing key and a missing value both end in ERROR_FILE_NOT_FOUND below.
    k = Walk(k, parts, false, nullptr);
    Value *v = k ? FindValue(*k, name) : nullptr;
    if (v == nullptr)
    {
        zero();
        return ERROR_FILE_NOT_FOUND;
    }
    DWORD valueType = v->type;
    Value expandedValue;
    // Expansion comes before the type check, so an expanded value is filtered and reported as
    // REG_SZ.
    if (valueType == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND))
    {
        std::wstring text = FromUtf16(v->data.data(), v->data.size());
        // Cuts at the first NUL, or keeps all the text when there is none, in which case find
        // returns npos.
        text = text.substr(0, text.find(L'\0'));
        // The first call asks for the length. It counts the terminator, as on Windows, so
        // `expanded` ends with one after the second call.
        DWORD n = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
        std::wstring expanded(n, L'\0');
        ExpandEnvironmentStringsW(text.c_str(), expanded.data(), n);
        expandedValue = Value{std::wstring(name), REG_SZ, ToUtf16(expanded.data(), expanded.size())};
        // `v` now leads to a local copy, so the value in the tree keeps its unexpanded text.
        v = &expandedValue;
        valueType = REG_SZ;
    }
    // Text is the thread's kept buffer, which the terminators below may grow; other types are never changed.
    std::vector<BYTE> &bytes = ExternalForRead(*v, wide);
    LSTATUS check = CheckType(valueType, flags, bytes.size());
    if (check != ERROR_SUCCESS)
    {
        zero();
        return check;
    }
    if (IsStringType(valueType))
    {
        // RegGetValue always hands out terminated text (double-terminated for multi-strings).
        size_t unit = wide ? sizeof(wchar_t) : 1;
        // Tests whether the last `count` characters are all zero, in units of one wchar_t or one
        // byte. Data shorter than that counts as not terminated.
        auto endsWithZero = [&](size_t count) {
            if (bytes.size() < unit * count)
                return false;
            for (size_t i = bytes.size() - unit * count; i < bytes.size(); ++i)
                if (bytes[i] != 0)
                    return false;
            return true;
        };
        size_t terminators = valueType == REG_MULTI_SZ ? 2 : 1;
        // Adds one zero character per round. A narrow multi-string "a\0" of 2 bytes grows to 3,
        // and an empty REG_SZ becomes a single terminator.
        while (!endsWithZero(terminators))
            bytes.insert(bytes.end(), unit, 0);
        if (valueType == REG_MULTI_SZ && bytes.size() == unit * 2)
            bytes.resize(unit * 2);
    }
    if (type)
        *type = valueType;
    if (size == nullptr)
        return ERROR_SUCCESS;
    // Includes any terminators added above, so it can be larger than the size RegQueryValueEx
    // reports for the same value.
    DWORD needed = static_cast<DWORD>(bytes.size());
    if (data == nullptr)
    {
        *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed)
    {
        // Must precede the write to *size: with the needed size in place it would clear past the
        // end of the caller's buffer.
        zero();
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed)
        std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// Null and "" come out the same: the default value for a value name, the key itself for a subkey.
// The view borrows the caller's text.
std::wstring_view NameOf(LPCWSTR s)
{
    return s ? std::wstring_view(s) : std::wstring_view();
}

// --- .reg files ---

struct Loader
{
    std::string source;
    // May be null. Messages are appended on lines of their own, so one string can gather the
    // reports of several files.
    std::string *message;
    LSTATUS result = ERROR_SUCCESS;

    // Records an error without stopping the load, as in "<text>:3: malformed value name". `result`
    // is ERROR_INVALID_DATA from the first failure on.
    void Fail(size_t line, const std::string &what)
    {
        std::string text = source + ":" + std::to_string(line) + ": " + what;
        if (message)
        {
            if (!message->empty())
                *message += '\n';
            *message += text;
        }
        OrvexTraceWriteText(nullptr, TRACE_LEVEL_ERROR, ("registry: " + text).c_str());
        if (result == ERROR_SUCCESS)
            result = ERROR_INVALID_DATA;
    }
};

// Picks the encoding from the byte order mark: FF FE means UTF-16LE, EF BB BF is cut off, and the
// rest is read as UTF-8, as is text without a mark.
std::wstring DecodeFile(const std::string &bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        return FromUtf16(reinterpret_cast<const BYTE *>(bytes.data()) + 2, bytes.size() - 2);
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return OrvexUtf8ToWide(bytes.substr(3));
    return OrvexUtf8ToWide(bytes);
}

std::wstring Trim(const std::wstring &s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == L' ' || s[a] == L'\t'))
        ++a;
    // Also removes the carriage return that stays at the end of a CRLF line after the split on
    // line feeds.
    while (b > a && (s[b - 1] == L' ' || s[b - 1] == L'\t' || s[b - 1] == L'\r'))
        --b;
    return s.substr(a, b - a);
}

// Reads a quoted string at s[i] (on the opening quote); i ends after the closing quote.
bool ReadQuoted(const std::wstring &s, size_t &i, std::wstring &out)
{
    if (i >= s.size() || s[i] != L'"')
        return false;
    ++i;
    while (i < s.size())
    {
        wchar_t c = s[i++];
        if (c == L'"')
            return true;
        // An escape takes two characters. A backslash at the very end has none to pair with, is
        // added as it is, and the string then fails for want of a closing quote.
        if (c == L'\\' && i < s.size())
        {
            wchar_t e = s[i++];
            if (e == L'\\' || e == L'"')
                out += e;
            else if (e == L'n')
                out += L'\n';
            else if (e == L'r')
                out += L'\r';
            else if (e == L't')
                out += L'\t';
            else if (e == L'0')
                out += L'\0';
            else
            {
                // Older tools left a lone backslash as it was.
                out += L'\\';
                out += e;
            }
            continue;
        }
        out += c;
    }
    // The text ended before a closing quote; `out` holds what was read so far.
    return false;
}

// Reads a comma-separated list of bytes and appends them to `out`. An empty list is valid, so
// "hex:" gives a value without data.
bool ParseHexBytes(const std::wstring &s, std::vector<BYTE> &out)
{
    size_t i = 0;
    auto skip = [&] {
        while (i < s.size() && (s[i] == L' ' || s[i] == L'\t'))
            ++i;
    };
    skip();
    if (i == s.size())
        return true;
    for (;;)
    {
        skip();
        int v = 0;
        int digits = 0;
        // Takes one or two digits per byte: "1,2f" gives 01 and 2f, while "123" yields 12, then
        // meets a 3 where a comma must stand, and fails.
        while (i < s.size() && std::iswxdigit(static_cast<wint_t>(s[i])) && digits < 2)
        {
            wchar_t c = s[i++];
            // Setting bit 0x20 turns an upper-case letter into lower case, so F and f both give
            // 15.
            v = v * 16 + (c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10);
            ++digits;
        }
        if (digits == 0)
            return false;
        out.push_back(static_cast<BYTE>(v));
        skip();
        if (i == s.size())
            return true;
        if (s[i] != L',')
            return false;
        ++i;
        skip();
        if (i == s.size())
            return true; // a trailing comma before the end of the list
    }
}

bool ParseHexNumber(const std::wstring &s, unsigned long long max, unsigned long long &out)
{
    // Sixteen hex digits fill 64 bits exactly, so the sum below cannot overflow.
    if (s.empty() || s.size() > 16)
        return false;
    out = 0;
    for (wchar_t c : s)
    {
        if (!std::iswxdigit(static_cast<wint_t>(c)))
            return false;
        out = out * 16 + static_cast<unsigned>(c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10);
    }
    // `out` holds the number even when it is above `max`, so callers must go by the result.
    return out <= max;
}

// Applies the text to the tree line by line, with the caller holding the lock. A bad line is
// reported and skipped and the rest still takes effect, except that a wrong header ends the load
// before anything is changed.
void LoadLines(const std::wstring &text, Loader &ld)
{
    std::vector<std::wstring> raw;
    size_t start = 0;
    // The piece after the last line feed is added too, even when empty, so `raw` has at least one
    // entry.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == L'\n')
        {
            raw.push_back(text.substr(start, i - start));
            start = i + 1;
        }

    bool headerSeen = false;
    bool regedit4 = false;
    std::shared_ptr<Key> current; // null: no key, or a deleted/invalid one
    // False before the first key line and after a malformed one; value lines are then reported as
    // errors. After a deletion it is true with `current` null, and well-formed value lines are
    // dropped silently.
    bool inKey = false;
    for (size_t n = 0; n < raw.size(); ++n)
    {
        // Taken before continuation lines move `n` forward, so a message names the line on which
        // the entry starts.
        size_t lineNo = n + 1;
        std::wstring line = Trim(raw[n]);
        // DecodeFile removes one byte order mark at most; a further one that was decoded as a
        // character is dropped here.
        if (n == 0 && !line.empty() && line[0] == 0xFEFF)
            line = Trim(line.substr(1));
        // Blank and comment lines may also come before the header.
        if (line.empty() || line[0] == L';')
            continue;
        if (!headerSeen)
        {
            if (line == L"Windows Registry Editor Version 5.00")
                regedit4 = false;
            else if (line == L"REGEDIT4")
                regedit4 = true;
            else
            {
                ld.Fail(lineNo, "not a registry file: the first line must be \"Windows Registry Editor Version "
                                "5.00\" or \"REGEDIT4\"");
                return;
            }
            headerSeen = true;
            continue;
        }
        // Continuation lines of hex lists.
        while (!line.empty() && line.back() == L'\\' && n + 1 < raw.size())
        {
            // Drops the backslash and joins the next line without its indent: "hex:01,\" followed
            // by "  02" becomes "hex:01,02".
            line.pop_back();
            line += Trim(raw[++n]);
        }
        if (line[0] == L'[')
        {
            inKey = true;
            current = nullptr;
            if (line.back() != L']')
            {
                ld.Fail(lineNo, "key line without closing ']'");
                inKey = false;
                continue;
            }
            bool remove = line.size() > 1 && line[1] == L'-';
            // Cuts off the brackets, and the minus sign of a deletion. "[HKCU\A]" has 8
            // characters, of which 6 are taken from position 1; "[-HKCU\A]" has 9, of which 6 are
            // taken from position 2.
            std::wstring path = line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2));
            std::shared_ptr<Key> root;
            PathParts parts;
            if (!ParseFullPath(path, root, parts))
            {
                ld.Fail(lineNo, "unknown root key or malformed key path \"" + OrvexWideToUtf8(path) + "\"");
                inKey = false;
                continue;
            }
            if (remove)
            {
                auto k = Walk(root, parts, false, nullptr);
                // A missing key is no error, and a line that names just a hive deletes nothing.
                if (k && !parts.empty())
                {
                    MarkDeleted(*k);
                    RemoveChild(*k->parent, k.get());
                }
                continue; // values after a deletion have no key
            }
            // Creates the key even if no value lines follow.
            current = Walk(root, parts, true, nullptr);
            continue;
        }
        if (!inKey)
        {
            ld.Fail(lineNo, "value line before any key");
            continue;
        }
        // "Name"=data or @=data
        size_t i = 0;
        std::wstring name;
        // @ stands for the default value, so `name` stays empty.
        if (line[0] == L'@')
            i = 1;
        else if (!ReadQuoted(line, i, name))
        {
            ld.Fail(lineNo, "malformed value name");
            continue;
        }
        while (i < line.size() && (line[i] == L' ' || line[i] == L'\t'))
            ++i;
        if (i >= line.size() || line[i] != L'=')
        {
            ld.Fail(lineNo, "missing '=' after the value name");
            continue;
        }
        if (name.size() > ORVEX_REG_MAX_VALUE_NAME)
        {
            ld.Fail(lineNo, "value name longer than 16383 characters");
            continue;
        }
        std::wstring data = Trim(line.substr(i + 1));
        if (!current)
            continue; // the key was malformed or deleted: its values are dropped (its line was reported)
        // An unquoted minus sign deletes the value; it is no error if there is none.
        if (data == L"-")
        {
            auto &vals = current->values;
            vals.erase(std::remove_if(vals.begin(), vals.end(), [&](const Value &v) { return SameName(v.name, name); }),
                       vals.end());
            continue;
        }
        if (!data.empty() && data[0] == L'"')
        {
            size_t j = 0;
            std::wstring text;
            // After the closing quote nothing but blanks may follow.
            if (!ReadQuoted(data, j, text) || !Trim(data.substr(j)).empty())
            {
                ld.Fail(lineNo, "malformed string data");
                continue;
            }
            // The file leaves out the terminator that Windows programs store with a string, so it
            // is added here: "ab" becomes 6 bytes.
            text += L'\0';
            SetValueInternal(*current, name, REG_SZ, ToUtf16(text.data(), text.size()));
            continue;
        }
        // Used to recognise the keywords in any case; the data itself is still taken from the
        // unchanged text.
        auto lower = data;
        for (auto &c : lower)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        if (lower.rfind(L"dword:", 0) == 0)
        {
            unsigned long long v = 0;
            // The second test limits the digits, not the value: dword:000000001 is small enough
            // but has nine digits and is refused.
            if (!ParseHexNumber(Trim(data.substr(6)), 0xFFFFFFFFull, v) || Trim(data.substr(6)).size() > 8)
            {
                ld.Fail(lineNo, "malformed dword data (expected dword:XXXXXXXX)");
                continue;
            }
            std::vector<BYTE> bytes(4);
            // Lowest byte first: dword:00000102 is stored as 02 01 00 00.
            for (int b = 0; b < 4; ++b)
                bytes[b] = static_cast<BYTE>(v >> (8 * b));
            SetValueInternal(*current, name, REG_DWORD, bytes);
            continue;
        }
        if (lower.rfind(L"hex", 0) == 0)
        {
            DWORD type = REG_BINARY;
            size_t colon = lower.find(L':');
            if (colon == std::wstring::npos)
            {
                ld.Fail(lineNo, "malformed hex data");
                continue;
            }
            // The text between "hex" and the colon: empty for plain "hex:", which means
            // REG_BINARY, or the type in brackets.
            std::wstring kind = lower.substr(3, colon - 3);
            if (!kind.empty())
            {
                unsigned long long t = 0;
                if (kind.size() < 3 || kind.front() != L'(' || kind.back() != L')' ||
                    !ParseHexNumber(kind.substr(1, kind.size() - 2), 0xFFFFFFFFull, t))
                {
                    ld.Fail(lineNo, "malformed hex type (expected hex(N):)");
                    continue;
                }
                // The type is written in hexadecimal, so hex(7) is REG_MULTI_SZ and hex(b) is type
                // 11, REG_QWORD.
                type = static_cast<DWORD>(t);
            }
            std::vector<BYTE> bytes;
            if (!ParseHexBytes(data.substr(colon + 1), bytes))
            {
                ld.Fail(lineNo, "malformed hex byte list");
                continue;
            }
            // In the newer format the bytes of these types are already UTF-16LE and are stored as
            // they stand.
            if (regedit4 && (type == REG_EXPAND_SZ || type == REG_MULTI_SZ))
            {
                // REGEDIT4 files carry these as 8-bit text.
                std::string narrow(bytes.begin(), bytes.end());
                std::wstring w;
                // Converted between the NULs, as in Internal, so the separators of a multi-string
                // survive.
                for (size_t a = 0, b = 0; b <= narrow.size(); ++b)
                    if (b == narrow.size() || narrow[b] == '\0')
                    {
                        w += OrvexUtf8ToWide(narrow.substr(a, b - a));
                        if (b < narrow.size())
                            w += L'\0';
                        a = b + 1;
                    }
                bytes = ToUtf16(w.data(), w.size());
            }
            // The length is not compared with the type: hex(4) with three bytes is stored, and
            // CheckType later refuses it unless any type is accepted.
            SetValueInternal(*current, name, type, bytes);
            continue;
        }
        ld.Fail(lineNo, "unknown value data \"" + OrvexWideToUtf8(data.substr(0, 40)) + "\"");
    }
    // Reached when the text holds nothing but blank lines and comments.
    if (!headerSeen)
        ld.Fail(1, "empty registry file");
}

std::string EscapeText(const std::wstring &s)
{
    // Line breaks and NULs are written as the escapes the loader reads: raw, they would end the line or the text.
    std::wstring out;
    for (wchar_t c : s)
    {
        if (c == L'\n')
            out += L"\\n";
        else if (c == L'\r')
            out += L"\\r";
        else if (c == L'\0')
            out += L"\\0";
        else
        {
            // ReadQuoted takes the backslash off again, so a path such as C:\dir is written as
            // C:\\dir.
            if (c == L'\\' || c == L'"')
                out += L'\\';
            out += c;
        }
    }
    return OrvexWideToUtf8(out);
}

void WriteHex(std::string &out, const std::string &prefix, const std::vector<BYTE> &bytes)
{
    static const char *kDigits = "0123456789abcdef";
    std::string line = prefix;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        line += kDigits[bytes[i] >> 4];
        line += kDigits[bytes[i] & 15];
        if (i + 1 < bytes.size())
        {
            line += ',';
            // Checked after a comma and just when more bytes follow, so a list does not end in a
            // continuation mark. The two spaces that open the next line are trimmed by the loader.
            if (line.size() > 76)
            {
                out += line + "\\\r\n";
                line = "  ";
            }
        }
    }
    out += line + "\r\n";
}

// Tells whether a value can be written as quoted text. The loader adds exactly one terminator, so
// data without one is written as hex instead. When false is returned, `text` is not meant for use.
bool PlainText(const Value &v, std::wstring &text)
{
    if (v.type != REG_SZ || v.data.size() % 2 != 0 || v.data.size() < 2)
        return false;
    text = FromUtf16(v.data.data(), v.data.size());
    if (text.back() != L'\0')
        return false;
    text.pop_back();
    // Also catches NULs inside the text: "ab" stored with two terminators still has one left here
    // and is written as hex(1).
    for (wchar_t c : text)
        if (c < 0x20)
            return false;
    return true;
}

// Writes the key and then its subkeys, so a parent stands before its children in the file. The
// lock must be held, as `order` points into the key's values.
void SaveKey(const Key &k, std::string &out)
{
    out += "[" + OrvexWideToUtf8(FullPath(k)) + "]\r\n";
    std::vector<const Value *> order;
    // The default value goes first and the named ones follow in creation order.
    for (const auto &v : k.values)
        if (v.name.empty())
            order.push_back(&v);
    for (const auto &v : k.values)
        if (!v.name.empty())
            order.push_back(&v);
    for (const Value *v : order)
    {
        std::string name = v->name.empty() ? "@" : "\"" + EscapeText(v->name) + "\"";
        std::wstring text;
        if (PlainText(*v, text))
            out += name + "=\"" + EscapeText(text) + "\"\r\n";
        else if (v->type == REG_DWORD && v->data.size() == 4)
        {
            char buf[24];
            // Puts the number together from its stored bytes, lowest first: 02 01 00 00 gives
            // dword:00000102. A REG_DWORD of another length takes the hex form.
            uint32_t d = static_cast<uint32_t>(v->data[0]) | (static_cast<uint32_t>(v->data[1]) << 8) |
                         (static_cast<uint32_t>(v->data[2]) << 16) | (static_cast<uint32_t>(v->data[3]) << 24);
            snprintf(buf, sizeof(buf), "dword:%08x", d);
            out += name + "=" + buf + "\r\n";
        }
        else
        {
            char kind[24];
            if (v->type == REG_BINARY)
                snprintf(kind, sizeof(kind), "hex:");
            else
                snprintf(kind, sizeof(kind), "hex(%x):", static_cast<unsigned>(v->type));
            WriteHex(out, name + "=" + kind, v->data);
        }
    }
    out += "\r\n";
    for (const auto &c : k.children)
        SaveKey(*c, out);
}

// Loads the system files on the first call that needs the tree. The first test avoids the lock
// once loading is settled; the second, under the lock, lets just one of several competing threads
// do the work.
void EnsureLoaded()
{
    Registry &r = R();
    if (r.loaded.load(std::memory_order_acquire) || !r.autoLoad.load())
        return;
    std::lock_guard<std::recursive_mutex> g(r.lock);
    if (r.loaded.load())
        return;
    // Set before the load, so a nested call returns at once. Another thread that sees it early
    // then waits for the lock, which is held until the load is done.
    r.loaded.store(true, std::memory_order_release);
    // The result is dropped: errors in a file's lines go to the trace, and the API call goes on
    // with what was loaded.
    OrvexRegLoadSystem(nullptr);
}
} // namespace

// --- W calls ---

extern "C" LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired,
                                   const LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition)
{
    // The title index, class, options and security attributes have no parameter names and are
    // ignored.
    std::wstring sub(NameOf(subKey));
    return CreateKey(key, &sub, desired, result, disposition);
}

extern "C" LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    return OpenKeyImpl(key, NameOf(subKey), desired, result);
}

extern "C" LSTATUS RegCloseKey(HKEY key)
{
    std::lock_guard<std::recursive_mutex> g(R().lock);
    // Closing a predefined handle succeeds and changes nothing.
    if (Predefined(key))
        return ERROR_SUCCESS;
    auto it = R().handles.find(reinterpret_cast<uintptr_t>(key));
    if (it == R().handles.end())
        return ERROR_INVALID_HANDLE;
    auto node = R().handles.extract(it);
    // Lets go of the key now; a node waiting in `spare` would otherwise keep a deleted key in
    // memory.
    node.mapped().key.reset();
    // Up to 16 nodes are kept. Beyond that the node is freed when the function returns.
    if (R().spare.size() < kSpareHandles)
        R().spare.push_back(std::move(node));
    return ERROR_SUCCESS;
}

extern "C" LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    return QueryValue(key, NameOf(valueName), type, data, dataSize, true);
}

extern "C" LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type, PVOID data,
                                LPDWORD dataSize)
{
    return GetValue(key, NameOf(subKey), NameOf(valueName), flags, type, data, dataSize, true);
}

extern "C" LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE *data, DWORD dataSize)
{
    return SetValue(key, NameOf(valueName), type, data, dataSize, true);
}

// Sets a value below `key` in one call, creating the subkey path where it is missing. If the set
// then fails, keys created on the way remain.
extern "C" LSTATUS RegSetKeyValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD type, LPCVOID data,
                                   DWORD dataSize)
{
    // Without a subkey the value goes into the key behind the handle, which then needs the right
    // to set values.
    if (subKey == nullptr || *subKey == 0)
        return RegSetValueExW(key, valueName, 0, type, static_cast<const BYTE *>(data), dataSize);
    HKEY sub = nullptr;
    LSTATUS s = RegCreateKeyExW(key, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &sub, nullptr);
    if (s != ERROR_SUCCESS)
        return s;
    s = RegSetValueExW(sub, valueName, 0, type, static_cast<const BYTE *>(data), dataSize);
    // Closed whether or not the set worked, so the temporary handle does not stay in the table.
    RegCloseKey(sub);
    return s;
}

extern "C" LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    return DeleteValue(key, NameOf(valueName));
}

extern "C" LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    // Null is refused, but an empty string goes on to DeleteKey, where it names the key behind the
    // handle.
    if (subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    return DeleteKey(key, subKey, false);
}

// The registry view and the reserved argument are ignored: there is a single tree.
extern "C" LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM, DWORD)
{
    return RegDeleteKeyW(key, subKey);
}

extern "C" LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey)
{
    std::wstring sub(NameOf(subKey));
    return DeleteTree(key, subKey ? &sub : nullptr);
}

extern "C" LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR keyClass,
                                 LPDWORD classLength, PFILETIME lastWriteTime)
{
    if (name == nullptr || nameLength == nullptr)
        return ERROR_INVALID_PARAMETER;
    EnsureLoaded();
    std::lock_guard<std::recursive_mutex> g(R().lock);
    LSTATUS status;
    auto k = Resolve(key, KEY_ENUMERATE_SUB_KEYS, status);
    if (!k)
        return status;
    // The index is a position in name order at the time of the call, so keys added or deleted
    // between calls shift it.
    if (index >= k->children.size())
        return ERROR_NO_MORE_ITEMS;
    const Key &c = *k->children[index];
    // On entry the length counts room for the terminator, on return it does not: "abc" needs 4 and
    // reports 3. When the room is too small the length is left as it was.
    if (*nameLength <= c.name.size())
        return ERROR_MORE_DATA;
    wmemcpy(name, c.name.c_str(), c.name.size() + 1);
    *nameLength = static_cast<DWORD>(c.name.size());
    // Keys carry no class here, so an empty one is reported.
    if (keyClass && classLength && *classLength > 0)
        keyClass[0] = 0;
    if (classLength)
        *classLength = 0;
    if (lastWriteTime)
        *lastWriteTime = c.lastWrite;
    return ERROR_SUCCESS;
}

extern "C" LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD,
                                 LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (valueName == nullptr || valueNameLength == nullptr || (data != nullptr && dataSize == nullptr))
        return ERROR_INVALID_PARAMETER;
    EnsureLoaded();
    std::lock_guard<std::recursive_mutex> g(R().lock);
    LSTATUS status;
    auto k = Resolve(key, KEY_QUERY_VALUE, status);
    if (!k)
        return status;
    if (index >= k->values.size())
        return ERROR_NO_MORE_ITEMS;
    // Values come in creation order, not sorted as the subkeys are.
    const Value &v = k->values[index];
    if (*valueNameLength <= v.name.size())
        return ERROR_MORE_DATA;
    std::vector<BYTE> bytes = External(v, true);
    DWORD needed = static_cast<DWORD>(bytes.size());
    // Tested before anything is written, so a data buffer that is too small leaves the name and
    // its length untouched.
    if (data != nullptr && *dataSize < needed)
    {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    wmemcpy(valueName, v.name.c_str(), v.name.size() + 1);
    *valueNameLength = static_cast<DWORD>(v.name.size());
    if (type)
        *type = v.type;
    if (data != nullptr && needed)
        std::memcpy(data, bytes.data(), needed);
    if (dataSize)
        *dataSize = needed;
    return ERROR_SUCCESS;
}

extern "C" LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD, LPDWORD subKeys,
                                    LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                                    LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptor,
                                    PFILETIME lastWriteTime)
{
    // Each output pointer may be null; the caller gets the numbers it has supplied a place for.
    EnsureLoaded();
    std::lock_guard<std::recursive_mutex> g(R().lock);
    LSTATUS status;
    auto k = Resolve(key, KEY_QUERY_VALUE, status);
    if (!k)
        return status;
    if (keyClass && classLength && *classLength > 0)
        keyClass[0] = 0;
    if (classLength)
        *classLength = 0;
    DWORD maxKey = 0, maxName = 0, maxData = 0;
    // Name lengths are reported without the terminator, so a buffer for RegEnumKeyExW or
    // RegEnumValueW needs one character more.
    for (const auto &c : k->children)
        maxKey = std::max(maxKey, static_cast<DWORD>(c->name.size()));
    for (const auto &v : k->values)
    {
        maxName = std::max(maxName, static_cast<DWORD>(v.name.size()));
        // Measured in the wide form that RegEnumValueW hands out, not in stored bytes, so the
        // maximum fits as a buffer size.
        maxData = std::max(maxData, static_cast<DWORD>(External(v, true).size()));
    }
    if (subKeys)
        *subKeys = static_cast<DWORD>(k->children.size());
    if (maxSubKeyLength)
        *maxSubKeyLength = maxKey;
    if (maxClassLength)
        *maxClassLength = 0;
    if (values)
        *values = static_cast<DWORD>(k->values.size());
    if (maxValueNameLength)
        *maxValueNameLength = maxName;
    if (maxValueLength)
        *maxValueLength = maxData;
    if (securityDescriptor)
        *securityDescriptor = 0;
    if (lastWriteTime)
        *lastWriteTime = k->lastWrite;
    return ERROR_SUCCESS;
}

// Writes nothing to disk: it checks the handle and reports its state. Saving is done through
// OrvexRegSaveText and OrvexRegSaveFile.
extern "C" LSTATUS RegFlushKey(HKEY key)
{
    std::lock_guard<std::recursive_mutex> g(R().lock);
    LSTATUS status;
    return Resolve(key, 0, status) ? ERROR_SUCCESS : status;
}

// --- A calls ---

extern "C" LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM desired,
                                   const LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition)
{
    std::wstring sub = Widen(subKey);
    return CreateKey(key, &sub, desired, result, disposition);
}

extern "C" LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    // The widened string is a temporary that lives until the call returns, so the view passed on
    // stays valid throughout.
    return OpenKeyImpl(key, Widen(subKey), desired, result);
}

extern "C" LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    // The last argument selects the A form of the data, so strings are returned as UTF-8.
    return QueryValue(key, Widen(valueName), type, data, dataSize, false);
}

extern "C" LSTATUS RegGetValueA(HKEY key, LPCSTR subKey, LPCSTR valueName, DWORD flags, LPDWORD type, PVOID data,
                                LPDWORD dataSize)
{
    return GetValue(key, Widen(subKey), Widen(valueName), flags, type, data, dataSize, false);
}

extern "C" LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE *data, DWORD dataSize)
{
    return SetValue(key, Widen(valueName), type, data, dataSize, false);
}

extern "C" LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    return DeleteValue(key, Widen(valueName));
}

extern "C" LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    if (subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    return DeleteKey(key, Widen(subKey), false);
}

extern "C" LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey)
{
    std::wstring sub = Widen(subKey);
    // The null test is made on the caller's pointer, but DeleteTree treats null and an empty
    // subkey alike.
    return DeleteTree(key, subKey ? &sub : nullptr);
}

// --- stand-in controls ---

LSTATUS OrvexRegLoadText(const std::string &bytes, const char *sourceName, std::string *message)
{
    // Adds to the tree as it stands: keys and values already there remain unless the text replaces
    // or deletes them. A null source name appears as "<text>" in messages.
    Loader ld{sourceName ? sourceName : "<text>", message};
    // Decoding touches no shared state and is done before the lock is taken.
    std::wstring text = DecodeFile(bytes);
    std::lock_guard<std::recursive_mutex> g(R().lock);
    LoadLines(text, ld);
    return ld.result;
}

LSTATUS OrvexRegLoadFile(const char *path, std::string *message)
{
    std::string host = OrvexMapPathA(path);
    // Binary mode, because the file may be UTF-16 and its bytes must reach DecodeFile unchanged.
    std::ifstream in(host, std::ios::binary);
    if (!in)
    {
        if (message)
        {
            if (!message->empty())
                *message += '\n';
            *message += std::string(path ? path : "") + ": cannot open the file";
        }
        return ERROR_FILE_NOT_FOUND;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    // Messages name the path as the caller gave it, not the mapped one.
    return OrvexRegLoadText(buf.str(), path, message);
}

LSTATUS OrvexRegSaveText(const char *rootKeyPath, std::string *text)
{
    if (rootKeyPath == nullptr || text == nullptr)
        return ERROR_INVALID_PARAMETER;
    // Without this a save made before any other call would miss the keys from the system files.
    EnsureLoaded();
    std::lock_guard<std::recursive_mutex> g(R().lock);
    std::shared_ptr<Key> root;
    const std::wstring rootPath = OrvexUtf8ToWide(rootKeyPath);
    PathParts parts; // views into rootPath
    if (!ParseFullPath(rootPath, root, parts))
        return ERROR_BAD_PATHNAME;
    // Looks the key up without creating it, so a wrong path gives an error and not an empty
    // export.
    auto k = Walk(root, parts, false, nullptr);
    if (!k)
        return ERROR_FILE_NOT_FOUND;
    std::string out = "Windows Registry Editor Version 5.00\r\n\r\n";
    // Builds the export in a local string, so the caller's text is replaced just on success.
    SaveKey(*k, out);
    *text = std::move(out);
    return ERROR_SUCCESS;
}

LSTATUS OrvexRegSaveFile(const char *path, const char *rootKeyPath)
{
    if (path == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::string text;
    // The text is made before the file is opened, since opening truncates: an unknown key leaves
    // an existing file as it was.
    LSTATUS s = OrvexRegSaveText(rootKeyPath, &text);
    if (s != ERROR_SUCCESS)
        return s;
    std::string host = OrvexMapPathA(path);
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    if (!out)
        return ERROR_PATH_NOT_FOUND;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return out.good() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

void OrvexRegReset()
{
    std::lock_guard<std::recursive_mutex> g(R().lock);
    // Counts as loaded from now on, so the registry stays empty and the next API call does not
    // bring the system files back.
    R().loaded.store(true);
    // Handles stay in the table across a reset. Marking the old keys makes them report
    // ERROR_KEY_DELETED, and they still have to be closed.
    for (auto &c : R().root->children)
        MarkDeleted(*c);
    R().root = std::make_shared<Key>();
}

LSTATUS OrvexRegLoadSystem(std::string *message)
{
    std::string dir = OrvexSysRoot() + "/registry";
    std::vector<std::string> files;
    // A directory that cannot be opened leaves the list empty, and the load then succeeds without
    // having done anything.
    if (DIR *d = opendir(dir.c_str()))
    {
        while (dirent *e = readdir(d))
        {
            std::string n = e->d_name;
            // Matches the ending in any case and needs at least one character before it, so a file
            // named just ".reg" is passed over.
            if (n.size() > 4 && _strnicmp(n.c_str() + n.size() - 4, ".reg", 4) == 0)
                files.push_back(n);
        }
        closedir(d);
    }
    // readdir gives no fixed order. Sorting by name settles which file wins when several set the
    // same value: the later one, so 20-b.reg overrides 10-a.reg.
    std::sort(files.begin(), files.end());
    // Matters when this is called directly: a later API call would otherwise load the files a
    // second time over changes made since.
    R().loaded.store(true);
    LSTATUS first = ERROR_SUCCESS;
    for (const auto &f : files)
    {
        LSTATUS s = OrvexRegLoadFile((dir + "/" + f).c_str(), message);
        // Keeps the first error and goes on, so one bad file does not hold back the others.
        if (s != ERROR_SUCCESS && first == ERROR_SUCCESS)
            first = s;
    }
    return first;
}

// Turning it off has an effect just while nothing has been loaded. Turned on again before that,
// the next API call does the load.
void OrvexRegSetAutoLoad(bool enabled)
{
    R().autoLoad.store(enabled);
}
