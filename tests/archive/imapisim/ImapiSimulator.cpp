// A simulated CD/DVD writer for Wine: an in-process COM server registered
// under the recording service's class ids (disc master, recorder, data
// writer), so the shipped programs record through it unchanged.
//
// The disc is an image file: block N of the disc is at byte N * 2048. Its
// table of contents (sessions, closed, damaged) is IMAGE.toc beside it, one
// "session START BLOCKS" line per session. The options come from
// fmimapisim.ini beside this DLL ([Writer], see scripts/windows/simulated-writer.sh).

#include "archive/ImapiInterfaces.h"

#include <windows.h>

#include <oleauto.h>
#include <olectl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

using namespace imapi;

namespace {

// Set by DllMain. moduleDir() needs the DLL's own handle, because a null handle would give the
// folder of the host program.
HMODULE g_module = nullptr;
// Count of live COM objects. The constructors of the master, recorder, writer and event classes
// raise it and their destructors lower it; DllCanUnloadNow() lets the DLL go at zero.
std::atomic<long> g_objects{0};

// Bytes per block. Byte offsets must be computed in 64 bits: the 2295104 blocks of a default DVD
// are 4700372992 bytes, more than a 32-bit long holds.
const LONG kBlock = 2048;
// The unique id a real recorder's device interface path resembles.
const wchar_t kUniqueId[] =
    L"\\\\?\\ide#cdromfmsim_cdrw_writer#5&1&0&0#{53f56308-b6bf-11d0-94f2-00a0c91efb8b}";

// Keeps the trailing separator, so a file name can be appended directly: "C:\sim\x.dll" gives
// "C:\sim\". A path without a separator gives an empty string.
std::wstring moduleDir()
{
    wchar_t path[MAX_PATH] = {0};
    GetModuleFileNameW(g_module, path, MAX_PATH);
    std::wstring p(path);
    const size_t slash = p.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
}

// The options of the simulated drive. They are read again at nearly every query instead of being
// cached, so a test can change the ini file between two calls; a running write keeps the copy it
// started with.
struct Config
{
    std::wstring image;
    wchar_t letter = L'E';
    std::wstring vendor = L"FMSIM";
    std::wstring product = L"CDDVDW SIM-1";
    std::wstring revision = L"1.00";
    std::wstring media = L"cdr"; // cdr cdrw dvd+r dvd-r cdrom dvdrom none
    bool trayOpen = false;
    bool writeProtected = false;
    std::wstring holder;       // another program holding exclusive access
    long writeErrorAfter = -1; // blocks into a write, then a device error
    long capacity = 0;         // blocks; 0: the media's own
    long delayMs = 0;          // pause per 256 blocks written
    long pauseAfter = -1;      // blocks into a write, then wait for a cancel
};

// A missing key gives def, but a key that is present and empty gives an empty string. Values are
// cut at 1023 characters.
std::wstring iniString(const std::wstring &file, const wchar_t *key, const std::wstring &def)
{
    wchar_t buf[1024] = {0};
    GetPrivateProfileStringW(L"Writer", key, def.c_str(), buf, 1024, file.c_str());
    return buf;
}

// The full path to the ini file matters: given a bare name, the profile functions look in the
// Windows folder. Keys that are absent leave the defaults of Config in place.
Config readConfig()
{
    Config c;
    const std::wstring ini = moduleDir() + L"fmimapisim.ini";
    c.image = iniString(ini, L"Image", L"");
    // Takes the first character and raises it to upper case, so "d:" becomes D; an empty value
    // keeps E.
    const std::wstring letter = iniString(ini, L"Letter", L"E");
    if (!letter.empty())
        c.letter = towupper(letter[0]);
    c.vendor = iniString(ini, L"Vendor", c.vendor);
    c.product = iniString(ini, L"Product", c.product);
    c.media = iniString(ini, L"Media", c.media);
    c.trayOpen = GetPrivateProfileIntW(L"Writer", L"TrayOpen", 0, ini.c_str()) != 0;
    c.writeProtected = GetPrivateProfileIntW(L"Writer", L"WriteProtected", 0, ini.c_str()) != 0;
    c.holder = iniString(ini, L"Holder", L"");
    // Off is a negative number, because 0 is a real setting: fail before the first block. The -1
    // passes through the function's unsigned result and comes back unchanged in the 32-bit long.
    c.writeErrorAfter = GetPrivateProfileIntW(L"Writer", L"WriteErrorAfter", -1, ini.c_str());
    c.capacity = GetPrivateProfileIntW(L"Writer", L"Capacity", 0, ini.c_str());
    c.delayMs = GetPrivateProfileIntW(L"Writer", L"DelayMs", 0, ini.c_str());
    c.pauseAfter = GetPrivateProfileIntW(L"Writer", L"PauseAfter", -1, ini.c_str());
    return c;
}

// The comparison is case-sensitive. "none" and any unlisted word give MediaUnknown, which
// hasMedia() treats as an empty drive.
int mediaType(const Config &c)
{
    const std::wstring &m = c.media;
    if (m == L"cdr")
        return MediaCdR;
    if (m == L"cdrw")
        return MediaCdRw;
    if (m == L"dvd+r")
        return MediaDvdPlusR;
    if (m == L"dvd-r")
        return MediaDvdDashR;
    if (m == L"cdrom")
        return MediaCdRom;
    if (m == L"dvdrom")
        return MediaDvdRom;
    return MediaUnknown;
}

// Decides both the default capacity and the size of the gap between sessions.
bool isCd(int type)
{
    return type == MediaCdR || type == MediaCdRw || type == MediaCdRom;
}

// The two ROM types count as a disc in the drive but not as one that can be recorded, so a write
// to them fails as unsupported media and not as missing media.
bool writable(int type)
{
    return type == MediaCdR || type == MediaCdRw || type == MediaDvdPlusR || type == MediaDvdDashR;
}

// An open tray hides the disc without touching its files, so clearing the option brings back the
// same disc with its sessions.
bool hasMedia(const Config &c)
{
    return !c.trayOpen && c.media != L"none" && mediaType(c) != MediaUnknown;
}

// What the disc holds, from IMAGE.toc.
struct Toc
{
    // Both values are in blocks. A session covers start to start + blocks - 1, so one with start 0
    // and 300 blocks ends at block 299.
    struct Session
    {
        long start = 0, blocks = 0;
    };
    std::vector<Session> sessions;
    // Set when a session is recorded with ForceMediaToBeClosed on; the disc then reports itself
    // finalized and takes no further session.
    bool closed = false;
    // Set when a write stops after some blocks have gone out; it blocks later writes while the
    // listed sessions stay in the table.
    bool damaged = false;
};

std::wstring tocPath(const Config &c)
{
    return c.image + L".toc";
}

// A missing table means a blank disc, so a new image needs no preparation. Session lines are kept
// in file order and the last one counts as the newest; unknown lines are skipped.
Toc readToc(const Config &c)
{
    Toc t;
    FILE *f = _wfopen(tocPath(c).c_str(), L"rb");
    if (!f)
        return t;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        long a = 0, b = 0;
        if (sscanf(line, "session %ld %ld", &a, &b) == 2)
            t.sessions.push_back({a, b});
        else if (strncmp(line, "closed", 6) == 0)
            t.closed = true;
        else if (strncmp(line, "damaged", 7) == 0)
            t.damaged = true;
    }
    fclose(f);
    return t;
}

// Replaces the whole file, so t must come from readToc() with the change applied to it; a Toc
// built from nothing would drop the earlier sessions.
bool writeToc(const Config &c, const Toc &t)
{
    FILE *f = _wfopen(tocPath(c).c_str(), L"wb");
    if (!f)
        return false;
    for (const auto &s : t.sessions)
        fprintf(f, "session %ld %ld\n", s.start, s.blocks);
    if (t.closed)
        fprintf(f, "closed\n");
    if (t.damaged)
        fprintf(f, "damaged\n");
    // The output is buffered, so a full disk may show up no earlier than at this flush; its result
    // therefore decides success.
    return fclose(f) == 0;
}

// In blocks. A Capacity above 0 in the ini file wins over the default of the media type, which
// lets a test fill a disc with little data.
long capacity(const Config &c)
{
    if (c.capacity > 0)
        return c.capacity;
    return isCd(mediaType(c)) ? 359846 : 2295104;
}

// Where the next session starts. A CD written track at once leaves the
// lead-out, the next lead-in and pre-gap between sessions (11400 blocks
// after the first, 6900 after later ones); a DVD±R a border, rounded to
// the 16-block ECC unit.
long nextWritable(const Config &c, const Toc &t)
{
    if (t.sessions.empty())
        return 0;
    const auto &last = t.sessions.back();
    // The first block after the last session. On a CD a first session of 300 blocks puts the
    // second at 300 + 11400 = 11700; if that one has 500 blocks, the third starts at 12200 + 6900
    // = 19100.
    const long end = last.start + last.blocks;
    if (isCd(mediaType(c)))
        return end + (t.sessions.size() == 1 ? 11400 : 6900);
    // Adding 15 before the division rounds up to a multiple of 16: an end of 300 gives 4396, which
    // becomes 4400.
    return (end + 4096 + 15) / 16 * 16;
}

// Returns a set of flags. The states that forbid writing are gathered first and returned together,
// without Blank or Appendable, since the callers take either of those two as permission to write.
// A damaged disc that is also write-protected reports both flags.
int mediaState(const Config &c, const Toc &t)
{
    const int type = mediaType(c);
    if (!writable(type))
        return MediaStateUnsupportedMedia;
    int state = 0;
    if (t.damaged)
        state |= MediaStateDamaged;
    if (t.closed)
        state |= MediaStateFinalized;
    if (c.writeProtected)
        state |= MediaStateWriteProtected;
    if (state)
        return state;
    if (t.sessions.empty())
        return MediaStateBlank;
    // The gap alone can use up the disc: on a CD of 359846 blocks, a first session of 350000 would
    // put the next at 361400, so the disc counts as full although blocks are left.
    if (nextWritable(c, t) >= capacity(c))
        return MediaStateFinalSession | MediaStateFinalized;
    return MediaStateAppendable;
}

// The string belongs to whoever called the getter, who frees it with SysFreeString.
BSTR bstr(const std::wstring &s)
{
    return SysAllocString(s.c_str());
}

// IDispatch that answers no names: the service is used through its vtables.
template <class Base> struct Dispatch : public Base
{
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *,
                                     EXCEPINFO *, UINT *) override
    {
        return E_NOTIMPL;
    }
};

// Reference counting for a class created with new. The count starts at 1 for the creator, who has
// to release it. Release() returns a local copy because the object, and m_refs with it, may be
// gone after the delete.
#define FM_REFCOUNTED                                                                              \
    std::atomic<long> m_refs{1};                                                                   \
    ULONG STDMETHODCALLTYPE AddRef() override                                                      \
    {                                                                                              \
        return ++m_refs;                                                                           \
    }                                                                                              \
    ULONG STDMETHODCALLTYPE Release() override                                                     \
    {                                                                                              \
        const long n = --m_refs;                                                                   \
        if (n == 0)                                                                                \
            delete this;                                                                           \
        return n;                                                                                  \
    }

// The list of drives, which holds exactly one at index 0. A client takes the unique id from
// get_Item() and passes it to InitializeDiscRecorder() of a new DiscRecorder, which accepts no
// other id.
class DiscMaster : public Dispatch<IDiscMaster2>
{
public:
    FM_REFCOUNTED
    DiscMaster() { ++g_objects; }
    virtual ~DiscMaster() { --g_objects; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_DiscMaster2) {
            *out = static_cast<IDiscMaster2 *>(this);
            // The pointer handed out carries its own reference, which the client releases.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE get__NewEnum(IEnumVARIANT **p) override
    {
        *p = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Item(LONG index, BSTR *value) override
    {
        if (!value)
            return E_POINTER;
        if (index != 0)
            return E_INVALIDARG;
        *value = bstr(kUniqueId);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG *value) override
    {
        *value = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsSupportedEnvironment(VARIANT_BOOL *value) override
    {
        *value = VARIANT_TRUE;
        return S_OK;
    }
};

// The drive itself. A new object stands for no drive until InitializeDiscRecorder() has succeeded;
// before that, the calls that check initialized return E_UNEXPECTED. Both flags belong to the
// object, so two recorder objects do not see each other's state.
class DiscRecorder : public Dispatch<IDiscRecorder2>
{
public:
    FM_REFCOUNTED
    DiscRecorder() { ++g_objects; }
    virtual ~DiscRecorder() { --g_objects; }
    bool initialized = false;
    // Used for the answer of get_ExclusiveAccessOwner(); writeSession() goes by the Holder option
    // instead.
    bool exclusive = false;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_DiscRecorder2) {
            *out = static_cast<IDiscRecorder2 *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE EjectMedia() override
    {
        if (!initialized)
            return E_UNEXPECTED;
        const Config c = readConfig();
        // The tray opens; the simulated disc stays where it is, so the
        // next run finds it "inserted" again. The log shows it happened.
        const std::wstring log = c.image + L".log";
        // Opened for appending, so repeated ejects add up to one line each. A log that cannot be
        // opened does not make the eject fail.
        if (FILE *f = _wfopen(log.c_str(), L"a")) {
            fprintf(f, "eject\n");
            fclose(f);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CloseTray() override { return initialized ? S_OK : E_UNEXPECTED; }
    // With a Holder configured, a plain request is refused and a forced one succeeds. Forcing
    // leaves the ini file as it is, so the holder is still the one reported as owner afterwards.
    HRESULT STDMETHODCALLTYPE AcquireExclusiveAccess(VARIANT_BOOL force, BSTR) override
    {
        if (!initialized)
            return E_UNEXPECTED;
        const Config c = readConfig();
        if (!c.holder.empty() && !force)
            return E_RECORDER_LOCKED;
        exclusive = true;
        return S_OK;
    }
    // Succeeds also when access was not held, so a client can call it in its clean-up without
    // checking.
    HRESULT STDMETHODCALLTYPE ReleaseExclusiveAccess() override
    {
        exclusive = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DisableMcn() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableMcn() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE InitializeDiscRecorder(BSTR id) override
    {
        // The id has to match exactly, including case. A wrong or null id leaves the object in the
        // state it was in.
        if (!id || wcscmp(id, kUniqueId) != 0)
            return E_INVALIDARG;
        initialized = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ActiveDiscRecorder(BSTR *value) override
    {
        if (!initialized)
            return E_UNEXPECTED;
        *value = bstr(kUniqueId);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VendorId(BSTR *value) override
    {
        if (!initialized)
            return E_UNEXPECTED;
        *value = bstr(readConfig().vendor);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ProductId(BSTR *value) override
    {
        if (!initialized)
            return E_UNEXPECTED;
        *value = bstr(readConfig().product);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ProductRevision(BSTR *value) override
    {
        if (!initialized)
            return E_UNEXPECTED;
        *value = bstr(readConfig().revision);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VolumeName(BSTR *value) override
    {
        if (!initialized)
            return E_UNEXPECTED;
        *value = bstr(L"\\\\?\\Volume{6c5a2e11-0f8a-11ef-9a4e-806e6f6e6963}\\");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VolumePathNames(SAFEARRAY **value) override
    {
        if (!initialized)
            return E_UNEXPECTED;
        // The result is a vector of variants with one string in it, the root of the drive, such as
        // "E:\". The caller destroys the array.
        SAFEARRAY *a = SafeArrayCreateVector(VT_VARIANT, 0, 1);
        if (!a)
            return E_OUTOFMEMORY;
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        const wchar_t path[] = {readConfig().letter, L':', L'\\', 0};
        v.bstrVal = SysAllocString(path);
        LONG i = 0;
        SafeArrayPutElement(a, &i, &v);
        // SafeArrayPutElement() stored a copy of the variant, so the local string has to be freed
        // here or it would leak.
        VariantClear(&v);
        *value = a;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DeviceCanLoadMedia(VARIANT_BOOL *value) override
    {
        *value = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_LegacyDeviceNumber(LONG *value) override
    {
        *value = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SupportedFeaturePages(SAFEARRAY **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CurrentFeaturePages(SAFEARRAY **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SupportedProfiles(SAFEARRAY **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CurrentProfiles(SAFEARRAY **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SupportedModePages(SAFEARRAY **) override { return E_NOTIMPL; }
    // The configured holder comes first, then "this program" if access was acquired through this
    // object, then an empty string for a free drive.
    HRESULT STDMETHODCALLTYPE get_ExclusiveAccessOwner(BSTR *value) override
    {
        const Config c = readConfig();
        *value = bstr(c.holder.empty() ? (exclusive ? L"this program" : L"") : c.holder);
        return S_OK;
    }
};

// The progress of one Update event.
class EventArgs : public Dispatch<IDiscFormat2DataEventArgs>
{
public:
    // writeSession() makes one such object per write and changes its fields between events, so a
    // sink that keeps the pointer sees later values and not a snapshot.
    FM_REFCOUNTED
    LONG start = 0, count = 0, lastWritten = 0, elapsed = 0, remaining = 0;
    // Moves forward through one write: validating, initializing, calibrating, writing data,
    // finalization, completed.
    int action = ActionValidatingMedia;
    EventArgs() { ++g_objects; }
    virtual ~EventArgs() { --g_objects; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_WriteEngine2EventArgs ||
            iid == IID_DiscFormat2DataEventArgs) {
            *out = static_cast<IDiscFormat2DataEventArgs *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The comma expression stores the value first and then yields S_OK as the result of the call.
    HRESULT STDMETHODCALLTYPE get_StartLba(LONG *v) override { return *v = start, S_OK; }
    HRESULT STDMETHODCALLTYPE get_SectorCount(LONG *v) override { return *v = count, S_OK; }
    // Reading and writing go in step here, so the last block read is reported as the last one
    // written.
    HRESULT STDMETHODCALLTYPE get_LastReadLba(LONG *v) override { return *v = lastWritten, S_OK; }
    HRESULT STDMETHODCALLTYPE get_LastWrittenLba(LONG *v) override
    {
        return *v = lastWritten, S_OK;
    }
    // A buffer of 4194304 bytes that is reported as empty throughout, so used and free add up to
    // the total.
    HRESULT STDMETHODCALLTYPE get_TotalSystemBuffer(LONG *v) override { return *v = 4 << 20, S_OK; }
    HRESULT STDMETHODCALLTYPE get_UsedSystemBuffer(LONG *v) override { return *v = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE get_FreeSystemBuffer(LONG *v) override { return *v = 4 << 20, S_OK; }
    HRESULT STDMETHODCALLTYPE get_ElapsedTime(LONG *v) override { return *v = elapsed, S_OK; }
    HRESULT STDMETHODCALLTYPE get_RemainingTime(LONG *v) override { return *v = remaining, S_OK; }
    // writeSession() leaves remaining at 0, so the total equals the elapsed seconds.
    HRESULT STDMETHODCALLTYPE get_TotalTime(LONG *v) override
    {
        return *v = elapsed + remaining, S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentAction(int *v) override { return *v = action, S_OK; }
};

class DataWriter;

// The list of clients that want the events of one DataWriter. Advise() adds a sink, Unadvise()
// removes it, and DataWriter::fire() calls those that are present. It is a member of the writer
// and not a heap object, so its reference counting goes to the writer: a client holding this point
// keeps the whole writer alive.
class DataEventsPoint : public IConnectionPoint
{
public:
    explicit DataEventsPoint(IConnectionPointContainer *owner) : m_owner(owner) {}
    // Not counted. A counted reference to the object that contains this one would keep the writer
    // from ever reaching zero.
    IConnectionPointContainer *m_owner;
    // Borrowed from the writer, whose constructor sets it after initializing the section. It
    // guards sinks and nextCookie.
    CRITICAL_SECTION *m_lock = nullptr;
    // Pairs of cookie and sink. Each sink holds the reference its QueryInterface() gave in
    // Advise(), released by Unadvise() or by the writer's destructor.
    std::vector<std::pair<DWORD, IDispatch *>> sinks;
    // Starts at 1, so a client can use 0 for "not connected".
    DWORD nextCookie = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
            *out = static_cast<IConnectionPoint *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives as long as the writer that owns it.
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->Release(); }
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID *iid) override
    {
        *iid = IID_DiscFormat2DataEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer **c) override
    {
        *c = m_owner;
        m_owner->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown *sink, DWORD *cookie) override
    {
        if (!sink || !cookie)
            return E_POINTER;
        // The event interface is tried first and plain IDispatch second, which is enough because
        // fire() calls sinks through Invoke() alone. The reference gained here is kept for the
        // list.
        IDispatch *d = nullptr;
        if (FAILED(
                sink->QueryInterface(IID_DiscFormat2DataEvents, reinterpret_cast<void **>(&d))) &&
            FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&d))))
            return CONNECT_E_CANNOTCONNECT;
        // Taken after the queries above, so no client code runs while the lock is held.
        EnterCriticalSection(m_lock);
        *cookie = nextCookie++;
        sinks.emplace_back(*cookie, d);
        LeaveCriticalSection(m_lock);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override
    {
        // The sink is taken out of the list under the lock but released after it: that release may
        // destroy the sink and so run client code, which should not hold up other threads waiting
        // for the list.
        IDispatch *gone = nullptr;
        EnterCriticalSection(m_lock);
        for (auto it = sinks.begin(); it != sinks.end(); ++it) {
            if (it->first == cookie) {
                gone = it->second;
                // erase() makes the iterator invalid, so the loop has to end here; cookies are
                // handed out one per sink, so there is no second match to look for.
                sinks.erase(it);
                break;
            }
        }
        LeaveCriticalSection(m_lock);
        if (!gone)
            return CONNECT_E_NOCONNECTION;
        gone->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections **e) override
    {
        *e = nullptr;
        return E_NOTIMPL;
    }
};

// The data writer. It answers media queries from the ini file and the table of contents, and
// records a stream as a new session of the image file. A client sets the recorder, may connect a
// sink through FindConnectionPoint(), and calls Write(), which returns when the session is
// finished or has failed. CancelWrite() therefore has to come from an event handler or from
// another thread.
class DataWriter : public Dispatch<IDiscFormat2Data>, public IConnectionPointContainer
{
public:
    DataWriter() : m_point(this)
    {
        ++g_objects;
        InitializeCriticalSection(&m_lock);
        m_point.m_lock = &m_lock;
    }
    virtual ~DataWriter()
    {
        // Sinks the client did not disconnect still hold a reference. The lock is not needed,
        // because nobody holds a reference to the writer or its connection point any more.
        for (auto &s : m_point.sinks)
            s.second->Release();
        if (m_recorder)
            m_recorder->Release();
        DeleteCriticalSection(&m_lock);
        --g_objects;
    }
    std::atomic<long> m_refs{1};
    // This one override serves both base interfaces, so pointers to either of them share a single
    // count.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const long n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        // The two bases lie at different addresses in the object, so each interface needs its own
        // cast. IUnknown has to give the same pointer each time, as COM compares those pointers to
        // tell objects apart.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_DiscFormat2 ||
            iid == IID_DiscFormat2Data) {
            *out = static_cast<IDiscFormat2Data *>(this);
        } else if (iid == IID_IConnectionPointContainer) {
            *out = static_cast<IConnectionPointContainer *>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints **e) override
    {
        *e = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint **cp) override
    {
        if (iid != IID_DiscFormat2DataEvents) {
            *cp = nullptr;
            return CONNECT_E_NOCONNECTION;
        }
        *cp = &m_point;
        // Counted on the writer, as the point has no count of its own.
        m_point.AddRef();
        return S_OK;
    }

    // IDiscFormat2
    HRESULT STDMETHODCALLTYPE IsRecorderSupported(IDiscRecorder2 *, VARIANT_BOOL *v) override
    {
        *v = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsCurrentMediaSupported(IDiscRecorder2 *, VARIANT_BOOL *v) override
    {
        // Looks at the type of the disc and not at its state: a finalized CD-R is supported too,
        // and the refusal comes from the media status or from Write(). The recorder passed in is
        // ignored.
        const Config c = readConfig();
        *v = hasMedia(c) && writable(mediaType(c)) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_MediaPhysicallyBlank(VARIANT_BOOL *v) override
    {
        // Needs a disc but no recorder, unlike the queries that go through media(). Blank here
        // means that the table lists no session.
        const Config c = readConfig();
        if (!hasMedia(c))
            return E_RECORDER_MEDIA_NO_MEDIA;
        *v = readToc(c).sessions.empty() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_MediaHeuristicallyBlank(VARIANT_BOOL *v) override
    {
        return get_MediaPhysicallyBlank(v);
    }
    HRESULT STDMETHODCALLTYPE get_SupportedMediaTypes(SAFEARRAY **) override { return E_NOTIMPL; }

    // IDiscFormat2Data
    HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2 *r) override
    {
        // The recorder cannot be changed while a write is running. Passing null at another time
        // clears it.
        if (m_writing)
            return E_DF2DATA_WRITE_IN_PROGRESS;
        // The new reference is taken before the old one is dropped, so setting the same recorder
        // again cannot destroy it in between.
        if (r)
            r->AddRef();
        if (m_recorder)
            m_recorder->Release();
        m_recorder = r;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Recorder(IDiscRecorder2 **r) override
    {
        *r = m_recorder;
        if (m_recorder)
            m_recorder->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_BufferUnderrunFreeDisabled(VARIANT_BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_BufferUnderrunFreeDisabled(VARIANT_BOOL *v) override
    {
        *v = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_PostgapAlreadyInImage(VARIANT_BOOL v) override
    {
        m_postgap = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_PostgapAlreadyInImage(VARIANT_BOOL *v) override
    {
        *v = m_postgap ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // The media queries need a recorder and a disc, as the service's do.
    HRESULT media(Config *c, Toc *t)
    {
        // Checked before the disc, so a missing recorder gives E_UNEXPECTED even when the tray is
        // open. On success the caller has the options and the table, read one after the other, for
        // its whole answer.
        if (!m_recorder)
            return E_UNEXPECTED;
        *c = readConfig();
        if (!hasMedia(*c))
            return E_RECORDER_MEDIA_NO_MEDIA;
        *t = readToc(*c);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentMediaStatus(int *v) override
    {
        Config c;
        Toc t;
        const HRESULT hr = media(&c, &t);
        if (FAILED(hr))
            return hr;
        *v = mediaState(c, t);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WriteProtectStatus(int *v) override
    {
        Config c;
        Toc t;
        const HRESULT hr = media(&c, &t);
        if (FAILED(hr))
            return hr;
        *v = c.writeProtected ? 0x8 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TotalSectorsOnMedia(LONG *v) override
    {
        Config c;
        Toc t;
        const HRESULT hr = media(&c, &t);
        if (FAILED(hr))
            return hr;
        *v = capacity(c);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FreeSectorsOnMedia(LONG *v) override
    {
        Config c;
        Toc t;
        const HRESULT hr = media(&c, &t);
        if (FAILED(hr))
            return hr;
        // Counts from the next session's start, so the gap is already taken off: a CD with one
        // session of 300 blocks has 359846 - 11700 = 348146 free. A disc that takes no more
        // sessions reports 0 and not an error.
        const int state = mediaState(c, t);
        *v = (state & (MediaStateBlank | MediaStateAppendable))
                 ? std::max(0L, capacity(c) - nextWritable(c, t))
                 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NextWritableAddress(LONG *v) override
    {
        Config c;
        Toc t;
        const HRESULT hr = media(&c, &t);
        if (FAILED(hr))
            return hr;
        // A disc that takes no more sessions has no such address, so this fails where
        // get_FreeSectorsOnMedia() would answer 0.
        if (!(mediaState(c, t) & (MediaStateBlank | MediaStateAppendable)))
            return E_DF2DATA_INVALID_MEDIA_STATE;
        *v = nextWritable(c, t);
        return S_OK;
    }
    // A disc without sessions gives -1 and still S_OK, so callers have to test the value and not
    // just the result code.
    HRESULT STDMETHODCALLTYPE get_StartAddressOfPreviousSession(LONG *v) override
    {
        Config c;
        Toc t;
        const HRESULT hr = media(&c, &t);
        if (FAILED(hr))
            return hr;
        *v = t.sessions.empty() ? -1 : t.sessions.back().start;
        return S_OK;
    }
    // The address is inclusive, hence the - 1: a session of 500 blocks from 11700 ends at 12199.
    // Without sessions the value is -1.
    HRESULT STDMETHODCALLTYPE get_LastWrittenAddressOfPreviousSession(LONG *v) override
    {
        Config c;
        Toc t;
        const HRESULT hr = media(&c, &t);
        if (FAILED(hr))
            return hr;
        *v = t.sessions.empty() ? -1 : t.sessions.back().start + t.sessions.back().blocks - 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ForceMediaToBeClosed(VARIANT_BOOL v) override
    {
        // Takes effect at the end of a successful write, where the table is marked closed. It
        // stays on for later writes until it is set back.
        m_close = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ForceMediaToBeClosed(VARIANT_BOOL *v) override
    {
        *v = m_close ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DisableConsumerDvdCompatibilityMode(VARIANT_BOOL) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DisableConsumerDvdCompatibilityMode(VARIANT_BOOL *v) override
    {
        *v = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentPhysicalMediaType(int *v) override
    {
        Config c;
        Toc t;
        const HRESULT hr = media(&c, &t);
        if (FAILED(hr))
            return hr;
        *v = mediaType(c);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ClientName(BSTR v) override
    {
        // A null BSTR stands for an empty string in COM, so both are refused in the same way.
        if (!v || !*v)
            return E_DF2DATA_CLIENT_NAME_IS_NOT_VALID;
        m_client = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ClientName(BSTR *v) override
    {
        *v = bstr(m_client);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RequestedWriteSpeed(LONG *v) override
    {
        *v = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RequestedRotationTypeIsPureCAV(VARIANT_BOOL *v) override
    {
        *v = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentWriteSpeed(LONG *v) override
    {
        *v = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CurrentRotationTypeIsPureCAV(VARIANT_BOOL *v) override
    {
        *v = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SupportedWriteSpeeds(SAFEARRAY **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SupportedWriteSpeedDescriptors(SAFEARRAY **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_ForceOverwrite(VARIANT_BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_ForceOverwrite(VARIANT_BOOL *v) override
    {
        *v = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_MultisessionInterfaces(SAFEARRAY **) override
    {
        return E_NOTIMPL;
    }
    // Sets a flag and returns at once. The writing thread looks at it before opening the image and
    // around each chunk, and Write() then returns E_REQUEST_CANCELLED, so the write may still be
    // running when this call comes back.
    HRESULT STDMETHODCALLTYPE CancelWrite() override
    {
        if (!m_writing)
            return E_DF2DATA_WRITE_NOT_IN_PROGRESS;
        m_cancel = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetWriteSpeed(LONG, VARIANT_BOOL) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE Write(IStream *data) override
    {
        if (!data)
            return E_POINTER;
        // Tests and sets in one atomic step, so of two threads calling at once only one gets in.
        if (m_writing.exchange(true))
            return E_DF2DATA_WRITE_IN_PROGRESS;
        // A cancel left over from the previous write must not end this one.
        m_cancel = false;
        // writeSession() has many early returns; calling it from here clears the busy flag after
        // each of them.
        const HRESULT hr = writeSession(data);
        m_writing = false;
        return hr;
    }

private:
    // Sends one Update event to the connected sinks. The calls run on the writing thread, so the
    // write waits for the handlers, and a handler can cancel before the next chunk is read. What a
    // sink returns is ignored.
    void fire(EventArgs *args)
    {
        // The sinks are copied under the lock, each with an extra reference, and called after it
        // is released. A handler may thus disconnect itself without disturbing this loop or
        // destroying the sink that is being called.
        std::vector<IDispatch *> targets;
        EnterCriticalSection(&m_lock);
        for (auto &s : m_point.sinks) {
            s.second->AddRef();
            targets.push_back(s.second);
        }
        LeaveCriticalSection(&m_lock);
        for (IDispatch *sink : targets) {
            // The variants lend their pointers for the length of the call. They are not cleared,
            // since VariantClear() would release references that were not taken here.
            VARIANT argv[2];
            // In reverse: progress, then the object.
            VariantInit(&argv[0]);
            argv[0].vt = VT_DISPATCH;
            argv[0].pdispVal = static_cast<IDispatch *>(args);
            VariantInit(&argv[1]);
            argv[1].vt = VT_DISPATCH;
            argv[1].pdispVal = static_cast<IDispatch *>(static_cast<IDiscFormat2Data *>(this));
            DISPPARAMS params = {argv, nullptr, 2, 0};
            sink->Invoke(kDataEventsUpdate, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                         nullptr, nullptr, nullptr);
            // Gives back the reference taken while copying the list.
            sink->Release();
        }
    }

    // Records the stream as one new session: checks, preparing events, data in chunks, then the
    // table. The checks come before the first event and the first change to a file, so a refused
    // write leaves the disc as it was. The session enters the table last, so a listed session has
    // all its blocks in the image.
    HRESULT writeSession(IStream *data)
    {
        if (!m_recorder)
            return E_UNEXPECTED;
        const Config c = readConfig();
        if (!hasMedia(c))
            return E_RECORDER_MEDIA_NO_MEDIA;
        if (!c.holder.empty())
            return E_RECORDER_LOCKED;
        if (!writable(mediaType(c)))
            return E_DF2DATA_MEDIA_IS_NOT_SUPPORTED;
        if (c.writeProtected)
            return E_RECORDER_MEDIA_WRITE_PROTECTED;
        Toc toc = readToc(c);
        const int state = mediaState(c, toc);
        // Blank or Appendable is required; a damaged, closed or full disc has neither flag and is
        // refused here.
        if (!(state & (MediaStateBlank | MediaStateAppendable)))
            return E_DF2DATA_INVALID_MEDIA_STATE;
        STATSTG st;
        memset(&st, 0, sizeof st);
        // STATFLAG_NONAME keeps the stream from allocating a name, which would have to be freed
        // here.
        if (FAILED(data->Stat(&st, STATFLAG_NONAME)))
            return E_DF2DATA_STREAM_NOT_SUPPORTED;
        const ULONGLONG bytes = st.cbSize.QuadPart;
        // A session consists of whole blocks: 2048000 bytes make 1000 blocks, while 2048001 bytes
        // or an empty stream are refused.
        if (bytes == 0 || bytes % kBlock != 0)
            return E_DF2DATA_STREAM_NOT_SUPPORTED;
        const long start = nextWritable(c, toc);
        const long blocks = long(bytes / kBlock);
        // start already includes the gap after the last session. A stream that fills the rest
        // exactly is still accepted.
        if (blocks > capacity(c) - start)
            return E_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA;

        // Created with one reference, which belongs to this function, so each return below has to
        // release it.
        EventArgs *args = new EventArgs;
        args->start = start;
        args->count = blocks;
        args->lastWritten = start;
        const ULONGLONG began = GetTickCount64();
        for (int a : {ActionValidatingMedia, ActionInitializingHardware, ActionCalibratingPower}) {
            args->action = a;
            fire(args);
        }
        // The image has not been opened yet, so a cancel during the preparing steps costs nothing
        // and the disc can be used again.
        if (m_cancel) {
            args->Release();
            return E_REQUEST_CANCELLED;
        }

        // OPEN_ALWAYS creates a missing image and keeps the contents of an existing one;
        // CREATE_ALWAYS would wipe the earlier sessions. The sharing flags let other programs open
        // the image during the write.
        HANDLE f = CreateFileW(c.image.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            args->Release();
            return E_RECORDER_INVALID_RESPONSE_FROM_DEVICE;
        }
        LARGE_INTEGER at;
        // Widened before multiplying: block 2000000 lies at byte 4096000000, beyond a 32-bit long.
        // The position may be past the end of the file, which grows with the first write, so the
        // gap between sessions needs no writing.
        at.QuadPart = LONGLONG(start) * kBlock;
        SetFilePointerEx(f, at, nullptr, FILE_BEGIN);

        // 256 blocks are 524288 bytes. This is also the step in which progress is reported, a
        // cancel is noticed and DelayMs is applied.
        const long chunk = 256;
        std::vector<char> buf(size_t(chunk) * kBlock);
        long written = 0;
        HRESULT result = S_OK;
        args->action = ActionWritingData;
        while (written < blocks) {
            // The last chunk may be shorter: 600 blocks go out as 256, 256 and 88.
            const long n = std::min(chunk, blocks - written);
            ULONG got = 0;
            const HRESULT r = data->Read(buf.data(), ULONG(n * kBlock), &got);
            // A short read can come with a success code, so the number of bytes is checked too.
            // The stream promised its size in Stat(), and a session with fewer blocks would not
            // match its table entry.
            if (FAILED(r) || got != ULONG(n * kBlock)) {
                result = FAILED(r) ? r : E_LOSS_OF_STREAMING;
                break;
            }
            // How many blocks of this chunk succeed. With WriteErrorAfter=300 the first 256 go
            // through, the second chunk would reach 512, so 300 - 256 = 44 more are written and
            // then the error follows. A session of 300 blocks or fewer is not affected.
            long ok = n;
            if (c.writeErrorAfter >= 0 && written + n > c.writeErrorAfter)
                ok = c.writeErrorAfter - written;
            DWORD out = 0;
            if (ok > 0 && (!WriteFile(f, buf.data(), DWORD(ok * kBlock), &out, nullptr) ||
                           out != DWORD(ok * kBlock))) {
                result = E_RECORDER_INVALID_RESPONSE_FROM_DEVICE;
                break;
            }
            // Counted before the error test below, so that the part of a chunk that did go out
            // marks the disc as damaged.
            written += ok;
            if (ok < n) {
                // What a drive says of a sector it cannot write.
                result = E_UNEXPECTED_RESPONSE_FROM_DEVICE;
                break;
            }
            // The last block is inclusive: after the first 256 blocks of a session at 11700 it is
            // 11955.
            args->lastWritten = start + written - 1;
            args->elapsed = LONG((GetTickCount64() - began) / 1000);
            fire(args);
            // Tested right after the event, because a handler may have cancelled from inside it.
            if (m_cancel) {
                result = E_REQUEST_CANCELLED;
                break;
            }
            if (c.delayMs > 0)
                Sleep(DWORD(c.delayMs));
            // Holds the write (still reporting progress) until it is
            // cancelled: a cancel that cannot come too late.
            while (c.pauseAfter >= 0 && written >= c.pauseAfter && !m_cancel) {
                Sleep(100);
                fire(args);
            }
            // Catches a cancel that came during the delay or that ended the pause. It counts after
            // the last chunk as well: the data is then complete, but the session is not entered in
            // the table.
            if (m_cancel) {
                result = E_REQUEST_CANCELLED;
                break;
            }
        }
        CloseHandle(f);
        if (FAILED(result)) {
            // A track begun and not closed: a CD-R or DVD±R takes no more
            // sessions; the ones before stay readable.
            if (written > 0) {
                // The table still lists just the earlier sessions, as the new one has not been
                // added. The blocks already written stay in the image unlisted.
                toc.damaged = true;
                // The caller gets the error that stopped the write, whether or not this mark could
                // be saved.
                writeToc(c, toc);
            }
            args->Release();
            return result;
        }
        // From here on a cancel is no longer looked at, so the session is entered in the table
        // even if a handler asks to stop.
        args->action = ActionFinalization;
        fire(args);
        toc.sessions.push_back({start, blocks});
        if (m_close)
            toc.closed = true;
        // Saved before the completed event, so a handler that asks about the disc at that point
        // already finds the new session.
        if (!writeToc(c, toc)) {
            args->Release();
            return E_RECORDER_INVALID_RESPONSE_FROM_DEVICE;
        }
        args->action = ActionCompleted;
        fire(args);
        args->Release();
        return S_OK;
    }

    DataEventsPoint m_point;
    // Guards the sink list of m_point; the flags below are atomic and do without it.
    CRITICAL_SECTION m_lock;
    // Holds a counted reference, null until put_Recorder() is called; without it the media queries
    // and the write return E_UNEXPECTED.
    IDiscRecorder2 *m_recorder = nullptr;
    std::wstring m_client;
    bool m_postgap = false;
    bool m_close = false;
    // Atomic, like m_cancel, because CancelWrite() can arrive on another thread while Write() is
    // running.
    std::atomic<bool> m_writing{false};
    std::atomic<bool> m_cancel{false};
};

// Creates objects of class T, addressed through their interface I. Factories are static objects of
// the DLL and are not deleted, so AddRef() and Release() return fixed numbers and QueryInterface()
// counts nothing.
template <class T, class I> class Factory : public IClassFactory
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory *>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override
    {
        // Aggregation is refused: these classes do not forward their IUnknown calls to an outer
        // object.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        T *object = new T;
        const HRESULT hr = static_cast<I *>(object)->QueryInterface(iid, out);
        // The new object starts with one reference and a successful query adds the client's.
        // Dropping the first leaves the client as sole owner, or destroys the object when the
        // interface was not found.
        static_cast<I *>(object)->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory<DiscMaster, IDiscMaster2> g_masterFactory;
Factory<DiscRecorder, IDiscRecorder2> g_recorderFactory;
Factory<DataWriter, IDiscFormat2Data> g_writerFactory;

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        // Thread start and end notices are not used here, so Windows is told to leave them out.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

// The entry point through which COM reaches the simulator: it maps each of the three class ids to
// its factory. For another id the out pointer is set to null and the class is reported as not
// available.
__declspec(dllexport) HRESULT STDAPICALLTYPE
    DllGetClassObject(REFCLSID clsid, REFIID iid, void **out)
{
    IClassFactory *f = nullptr;
    if (clsid == CLSID_DiscMaster2)
        f = &g_masterFactory;
    else if (clsid == CLSID_DiscRecorder2)
        f = &g_recorderFactory;
    else if (clsid == CLSID_DiscFormat2Data)
        f = &g_writerFactory;
    if (!f) {
        *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return f->QueryInterface(iid, out);
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // S_FALSE keeps the DLL loaded while an object exists, since its code would otherwise vanish
    // under a client that still calls it.
    return g_objects.load() == 0 ? S_OK : S_FALSE;
}

} // extern "C"
