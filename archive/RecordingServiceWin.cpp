// The recording service on Windows: IMAPI2's disc master, recorder and data
// writer. The session image comes from the recorder (libisofs), written at
// the disc's next writable address through IDiscFormat2Data::Write.
#include "archive/RecordingService.h"

#include "archive/ImapiInterfaces.h"

#include <winioctl.h>

#include <QMetaType>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace fm {
namespace recordingService {

namespace {

using namespace imapi;

// write() registers under this name with the service, and queryMedium() compares the current
// holder with it, so that a hold of our own is not reported as another program's.
const wchar_t kClientName[] = L"fmreader";

// Holds one reference to a COM object.
template <class T> class Com
{
public:
    Com() = default;
    // A copy would release the same reference a second time, so there is none.
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;
    ~Com() { reset(); }
    void reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For calls that hand back a pointer with a reference already counted for the caller. The old
    // object is released first, so an instance can be reused without a leak.
    void **out()
    {
        reset();
        return reinterpret_cast<void **>(&m_p);
    }

private:
    T *m_p = nullptr;
};

// A BSTR freed at the end of its scope.
class Bstr
{
public:
    Bstr() = default;
    // SysAllocString copies the characters, so s may go away afterwards. The cast works because
    // wchar_t has 16 bits on Windows, like the units of a QString.
    explicit Bstr(const QString &s)
        : m_s(SysAllocString(reinterpret_cast<const OLECHAR *>(s.utf16())))
    {
    }
    Bstr(const Bstr &) = delete;
    Bstr &operator=(const Bstr &) = delete;
    ~Bstr() { SysFreeString(m_s); }
    BSTR get() const { return m_s; }
    // The pointer is cleared after freeing, so a call that fails without writing to it leaves an
    // empty string and the destructor does not free twice. SysFreeString accepts null.
    BSTR *out()
    {
        SysFreeString(m_s);
        m_s = nullptr;
        return &m_s;
    }
    QString text() const
    {
        // A null BSTR is a valid empty string. The length comes from the BSTR itself and not from
        // a search for the terminator.
        return m_s ? QString::fromWCharArray(m_s, int(SysStringLen(m_s))) : QString();
    }

private:
    BSTR m_s = nullptr;
};

// Runs f on a thread of its own with COM initialised there (multithreaded),
// so the caller's apartment, if any, does not matter.
template <class F> void onComThread(F &&f)
{
    // Capturing f by reference is fine because join() below keeps the caller here until the thread
    // has ended.
    std::thread t([&f] {
        const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // Runs even if COM could not be started; its COM calls then return the error to report.
        // COM objects must be created and released within f, since COM may be shut down right
        // after it.
        f();
        // Only a successful CoInitializeEx, S_FALSE included, may be balanced by CoUninitialize.
        if (SUCCEEDED(init))
            CoUninitialize();
    });
    t.join();
}

QString hex(HRESULT hr)
{
    // An HRESULT is signed and negative for errors; as quint32, E_FAIL prints as 0x80004005.
    return QStringLiteral("0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0'));
}

// Every HRESULT of the service as the burn window and fmreport say it.
QString message(HRESULT hr, const QString &drive, const QString &holder = QString())
{
    // Goes from the specific to the general: codes with a sentence of their own, then the drive
    // errors of one facility, then whatever text Windows has for the code.
    switch (hr) {
    case E_RECORDER_MEDIA_NO_MEDIA:
        return QStringLiteral("No disc in the drive %1, or its tray is open: insert a writable "
                              "disc and close the tray")
            .arg(drive);
    case E_RECORDER_MEDIA_BECOMING_READY:
        return QStringLiteral("The drive %1 is still loading the disc: try again in a moment")
            .arg(drive);
    case E_RECORDER_MEDIA_BUSY:
    case E_RECORDER_MEDIA_FORMAT_IN_PROGRESS:
        return QStringLiteral("The drive %1 is busy with another operation: try again when it "
                              "has finished")
            .arg(drive);
    case E_RECORDER_MEDIA_UPSIDE_DOWN:
        return QStringLiteral("The disc in the drive %1 is upside down").arg(drive);
    case E_RECORDER_MEDIA_INCOMPATIBLE:
    case E_DF2DATA_MEDIA_IS_NOT_SUPPORTED:
    case E_DF2DATA_RECORDER_NOT_SUPPORTED:
        return QStringLiteral("The disc in the drive %1 cannot be written by it (a CD-ROM or "
                              "DVD-ROM, or a kind of disc it does not record)")
            .arg(drive);
    case E_RECORDER_MEDIA_WRITE_PROTECTED:
        return QStringLiteral("The disc in the drive %1 is write-protected").arg(drive);
    case E_RECORDER_LOCKED:
        return QStringLiteral("The drive %1 is in use by another program%2: close it and try "
                              "again")
            .arg(drive, holder.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(holder));
    case E_DF2DATA_WRITE_IN_PROGRESS:
        return QStringLiteral("The drive %1 is already recording").arg(drive);
    case E_DF2DATA_INVALID_MEDIA_STATE:
    case E_DF2DATA_MEDIA_NOT_BLANK:
        return QStringLiteral("The disc in the drive %1 takes no more sessions (it is closed, or "
                              "a recording on it was left unfinished)")
            .arg(drive);
    case E_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA:
        return QStringLiteral("Not enough space on the disc in the drive %1").arg(drive);
    case E_REQUEST_CANCELLED:
        return QStringLiteral("Cancelled while writing: the session on the disc in %1 is "
                              "incomplete; the earlier sessions can still be read")
            .arg(drive);
    case E_LOSS_OF_STREAMING:
        return QStringLiteral("Writing failed on the drive %1 (the data did not come fast "
                              "enough, buffer underrun, %2)")
            .arg(drive, hex(hr));
    case REGDB_E_CLASSNOTREG:
        return QStringLiteral("Windows' CD/DVD recording service (IMAPI2) is not available");
    default:
        break;
    }
    // The facility is bits 16 to 28 of the code: 0xC0AA0205 would match here, while 0x80004005 has
    // facility 0 and goes on to the system text. Codes with a case above have already returned.
    if (HRESULT_FACILITY(hr) == 0xAA)
        return QStringLiteral("Writing failed on the drive %1 (the drive reported an error, %2); "
                              "the earlier sessions on the disc can still be read")
            .arg(drive, hex(hr));
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to memory of its own in text, hence the
    // cast; if it knows no text, the pointer stays null. IGNORE_INSERTS keeps it from looking for
    // arguments that are not passed.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, DWORD(hr), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // System messages end in a line break, which would split the sentence built below.
    QString detail = text ? QString::fromWCharArray(text).trimmed() : QString();
    LocalFree(text);
    // All three values go into one arg() call, so a "%1" within the system text is not taken for a
    // placeholder.
    return QStringLiteral("The drive %1 reported an error (%2%3)")
        .arg(drive, hex(hr), detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
}

// After a failure of the second step recorder holds an object that is not bound to a drive, so
// callers go by the HRESULT and not by whether the pointer is set.
HRESULT openRecorder(const QString &uniqueId, Com<IDiscRecorder2> *recorder)
{
    HRESULT hr = CoCreateInstance(CLSID_DiscRecorder2, nullptr, CLSCTX_ALL, IID_DiscRecorder2,
                                  recorder->out());
    if (FAILED(hr))
        return hr;
    Bstr id(uniqueId);
    return (*recorder)->InitializeDiscRecorder(id.get());
}

// Gives the first mount path without its trailing backslash, "E:" for "E:\", which is the form
// volumeReader() takes. Empty when the drive has no path or the query fails.
QString volumeOf(IDiscRecorder2 *recorder)
{
    SAFEARRAY *paths = nullptr;
    QString volume;
    if (SUCCEEDED(recorder->get_VolumePathNames(&paths)) && paths) {
        // The preset bounds describe an empty array, so nothing is fetched if the calls below
        // fail.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(paths, 1, &lo);
        SafeArrayGetUBound(paths, 1, &hi);
        if (hi >= lo) {
            VARIANT v;
            VariantInit(&v);
            // The element arrives as a copy in v, so v is cleared on its own, apart from the
            // array.
            if (SUCCEEDED(SafeArrayGetElement(paths, &lo, &v)) && v.vt == VT_BSTR)
                volume = QString::fromWCharArray(v.bstrVal, int(SysStringLen(v.bstrVal)));
            VariantClear(&v);
        }
        SafeArrayDestroy(paths);
    }
    while (volume.endsWith(QLatin1Char('\\')))
        volume.chop(1);
    return volume;
}

// Opens the recorder a second time just for the name and falls back to the unique id. As it uses
// COM, it has to be called within onComThread().
QString driveName(const QString &uniqueId)
{
    // Messages name the drive by its letter where it has one.
    QString name = uniqueId;
    Com<IDiscRecorder2> recorder;
    if (SUCCEEDED(openRecorder(uniqueId, &recorder))) {
        const QString volume = volumeOf(recorder.get());
        if (!volume.isEmpty())
            name = volume;
    }
    return name;
}

QString mediaTypeName(int type)
{
    switch (type) {
    case MediaCdRom:
        return QStringLiteral("CD-ROM");
    case MediaCdR:
        return QStringLiteral("CD-R");
    case MediaCdRw:
        return QStringLiteral("CD-RW");
    case MediaDvdRom:
        return QStringLiteral("DVD-ROM");
    case MediaDvdRam:
        return QStringLiteral("DVD-RAM");
    case MediaDvdPlusR:
        return QStringLiteral("DVD+R");
    case MediaDvdPlusRw:
        return QStringLiteral("DVD+RW");
    case MediaDvdPlusRDualLayer:
        return QStringLiteral("DVD+R DL");
    case MediaDvdDashR:
        return QStringLiteral("DVD-R");
    case MediaDvdDashRw:
        return QStringLiteral("DVD-RW");
    case MediaDvdDashRDualLayer:
        return QStringLiteral("DVD-R DL");
    default:
        // Fits into the sentences of mediumProblem(), as in "The disc in the drive E: is closed".
        return QStringLiteral("disc");
    }
}

// The data writer's events, on the thread that called Write.
class WriteEvents : public IDispatch
{
public:
    // Keeps copies of the hooks. They are called while Write() runs, so a slow hook holds up the
    // service.
    explicit WriteEvents(const WriteHooks &hooks) : m_hooks(hooks) {}
    virtual ~WriteEvents() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        // The event interface is reached through IDispatch alone, so one pointer serves all three
        // ids.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_DiscFormat2DataEvents) {
            *out = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the object, and m_refs with it, may be gone by the
        // time of the return.
        const long n = --m_refs;
        if (n == 0)
            delete this;
        return ULONG(n);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override
    {
        *n = 0;
        return S_OK;
    }
    // The service calls Invoke with a fixed id, so neither type information nor a lookup by name
    // is offered.
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *,
                                     EXCEPINFO *, UINT *) override
    {
        // Other events and calls with too few arguments are ignored, yet answered with S_OK, since
        // they are no error.
        if (id != kDataEventsUpdate || !params || params->cArgs < 2)
            return S_OK;
        // The arguments come last first: progress, then the writer.
        const VARIANT &progressArg = params->rgvarg[0];
        const VARIANT &writerArg = params->rgvarg[1];
        if (progressArg.vt == VT_DISPATCH && progressArg.pdispVal) {
            Com<IDiscFormat2DataEventArgs> progress;
            if (SUCCEEDED(progressArg.pdispVal->QueryInterface(IID_DiscFormat2DataEventArgs,
                                                               progress.out()))) {
                int action = 0;
                progress->get_CurrentAction(&action);
                if (action == ActionWritingData) {
                    LONG start = 0, last = 0;
                    progress->get_StartLba(&start);
                    progress->get_LastWrittenLba(&last);
                    // Both addresses are inclusive: start 1000 and last 1031 make 32 blocks, or
                    // 65536 bytes. A last block before the start means that there is nothing to
                    // report yet.
                    if (last >= start && m_hooks.progress)
                        m_hooks.progress(qint64(last - start + 1) * 2048);
                } else if (action == ActionFinalization && m_hooks.finalizing) {
                    m_hooks.finalizing();
                }
            }
        }
        // Cancelling from the event handler is what the service asks for.
        if (m_hooks.cancelRequested && m_hooks.cancelRequested() && writerArg.vt == VT_DISPATCH &&
            writerArg.pdispVal) {
            // This only asks for the stop. The failure that Write() then returns is turned into
            // the cancelled message by write(), whatever its code.
            Com<IDiscFormat2Data> writer;
            if (SUCCEEDED(writerArg.pdispVal->QueryInterface(IID_DiscFormat2Data, writer.out())))
                writer->CancelWrite();
        }
        return S_OK;
    }

private:
    // Starts with the reference of the creator, which write() gives back with Release(); the
    // object must therefore be made with new.
    std::atomic<long> m_refs{1};
    WriteHooks m_hooks;
};

// The session image as the stream the data writer reads, front to back.
class PullStream : public IStream
{
public:
    PullStream(qint64 size, const Pull &pull, const std::function<bool()> &cancelled)
        : m_size(size), m_pull(pull), m_cancelled(cancelled)
    {
    }
    virtual ~PullStream() = default;
    QString error() const { return m_error; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
            *out = static_cast<IStream *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const long n = --m_refs;
        if (n == 0)
            delete this;
        return ULONG(n);
    }
    // Asks pull again until cb bytes are there, as it may deliver less at a time: a request for
    // 65536 can be met by two pulls of 32768. Cancelling is checked before each pull, so it also
    // works when no events arrive.
    HRESULT STDMETHODCALLTYPE Read(void *pv, ULONG cb, ULONG *read) override
    {
        ULONG done = 0;
        char *out = static_cast<char *>(pv);
        while (done < cb && m_pos < m_size) {
            if (m_cancelled && m_cancelled()) {
                m_error = QStringLiteral("cancelled");
                break;
            }
            // Limited to what is left of the announced size, so pull is not asked for bytes beyond
            // the session.
            const qint64 want = std::min<qint64>(cb - done, m_size - m_pos);
            const qint64 got = m_pull(out + done, want, &m_error);
            if (got <= 0) {
                // Inside this loop bytes are still owed, so an end without a reason is an error
                // too and must not pass for a normal end of the stream.
                if (m_error.isEmpty())
                    m_error = QStringLiteral("the image ended early");
                break;
            }
            done += ULONG(got);
            m_pos += got;
        }
        if (read)
            *read = done;
        // The HRESULT says only that reading failed; write() fetches the text through error() and
        // adds it to its message.
        if (!m_error.isEmpty())
            return E_FAIL;
        // S_FALSE with a short count is how a stream signals its end.
        return done == cb ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Write(const void *, ULONG, ULONG *) override
    {
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                   ULARGE_INTEGER *position) override
    {
        // Only where it already is: the image is made as it is read.
        qint64 target = -1;
        if (origin == STREAM_SEEK_SET)
            target = move.QuadPart;
        else if (origin == STREAM_SEEK_CUR)
            target = m_pos + move.QuadPart;
        else if (origin == STREAM_SEEK_END)
            target = m_size + move.QuadPart;
        // Asking for the position and rewinding before the first read both succeed, while going
        // back to 0 from 4096 is refused. An unknown origin leaves target at -1, which no position
        // equals.
        if (target != m_pos)
            return STG_E_INVALIDFUNCTION;
        if (position)
            position->QuadPart = ULONGLONG(m_pos);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_INVALIDFUNCTION; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *,
                                     ULARGE_INTEGER *) override
    {
        return E_NOTIMPL;
    }
    // Nothing is ever pending in a stream that is only read, so Commit and Revert can report
    // success.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG *st, DWORD) override
    {
        // Zeroing leaves the name null, so the caller has none to free. The size below tells the
        // data writer the length of the session before it reads any of it.
        ZeroMemory(st, sizeof *st);
        st->type = STGTY_STREAM;
        st->cbSize.QuadPart = ULONGLONG(m_size);
        st->grfMode = STGM_READ;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream **out) override
    {
        *out = nullptr;
        return E_NOTIMPL;
    }

private:
    // The first reference is the creator's; write() holds on to it until it has fetched error().
    std::atomic<long> m_refs{1};
    qint64 m_size;
    qint64 m_pos = 0;
    Pull m_pull;
    std::function<bool()> m_cancelled;
    QString m_error;
};

} // namespace

// An empty list may mean that there are no writers or that the service failed; error is set only
// in the second case.
QList<Writer> writers(QString *error)
{
    QList<Writer> found;
    onComThread([&] {
        Com<IDiscMaster2> master;
        HRESULT hr =
            CoCreateInstance(CLSID_DiscMaster2, nullptr, CLSCTX_ALL, IID_DiscMaster2, master.out());
        if (FAILED(hr)) {
            *error = message(hr, QString());
            return;
        }
        LONG count = 0;
        master->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            Bstr id;
            // A drive that cannot be opened is skipped, so that it does not hide the others.
            if (FAILED(master->get_Item(i, id.out())))
                continue;
            Com<IDiscRecorder2> recorder;
            if (FAILED(openRecorder(id.text(), &recorder)))
                continue;
            Writer w;
            w.uniqueId = id.text();
            w.volume = volumeOf(recorder.get());
            Bstr vendor, product;
            // The results are not checked: vendor and product are only descriptive, and a failed
            // call leaves an empty string.
            recorder->get_VendorId(vendor.out());
            recorder->get_ProductId(product.out());
            w.vendor = vendor.text().trimmed();
            w.product = product.text().trimmed();
            found << w;
        }
    });
    return found;
}

// States that the service also reports as an error code go through message(), so the user reads
// the same sentence whether the problem shows up in the query or while writing.
QString mediumProblem(const QString &volume, const Medium &m)
{
    switch (m.state) {
    case Medium::Blank:
    case Medium::Appendable:
        return QString();
    case Medium::NoDisc:
        return message(E_RECORDER_MEDIA_NO_MEDIA, volume);
    case Medium::Closed:
        return QStringLiteral("The %1 in the drive %2 is closed (finalized): it takes no more "
                              "sessions. Insert a blank or an open disc")
            .arg(m.type, volume);
    case Medium::Damaged:
        return QStringLiteral("The %1 in the drive %2 holds an unfinished session (a recording "
                              "that failed): it takes no more sessions; the earlier ones can "
                              "still be read")
            .arg(m.type, volume);
    case Medium::NotWritable:
        return QStringLiteral("The %1 in the drive %2 cannot be written").arg(m.type, volume);
    case Medium::WriteProtected:
        return message(E_RECORDER_MEDIA_WRITE_PROTECTED, volume);
    case Medium::Held:
        return message(E_RECORDER_LOCKED, volume, m.holder);
    }
    return QString();
}

// True means that the service gave an answer, not that the disc can be written: an empty drive
// yields true with NoDisc. The verdict is in medium->state.
bool queryMedium(const QString &uniqueId, Medium *medium, QString *error)
{
    bool ok = false;
    *medium = Medium();
    onComThread([&] {
        Com<IDiscRecorder2> recorder;
        HRESULT hr = openRecorder(uniqueId, &recorder);
        if (FAILED(hr)) {
            *error = message(hr, uniqueId);
            return;
        }
        const QString drive = volumeOf(recorder.get());
        Com<IDiscFormat2Data> writer;
        hr = CoCreateInstance(CLSID_DiscFormat2Data, nullptr, CLSCTX_ALL, IID_DiscFormat2Data,
                              writer.out());
        if (SUCCEEDED(hr))
            hr = writer->put_Recorder(recorder.get());
        if (FAILED(hr)) {
            *error = message(hr, drive);
            return;
        }
        // Set before the status is known because a missing disc is an answer as well; another
        // failure of the status call takes it back.
        ok = true;
        int state = 0;
        hr = writer->get_CurrentMediaStatus(&state);
        if (hr == E_RECORDER_MEDIA_NO_MEDIA) {
            medium->state = Medium::NoDisc;
            return;
        }
        if (FAILED(hr)) {
            ok = false;
            *error = message(hr, drive);
            return;
        }
        int type = 0;
        writer->get_CurrentPhysicalMediaType(&type);
        medium->type = mediaTypeName(type);
        // Starts as false, so a failed check counts as not supported.
        VARIANT_BOOL supported = VARIANT_FALSE;
        writer->IsCurrentMediaSupported(recorder.get(), &supported);
        Bstr owner;
        recorder->get_ExclusiveAccessOwner(owner.out());
        const QString holder = owner.text().trimmed();
        // The state is a set of bits and several can be on at once, so the order decides. Whatever
        // rules out writing comes before Blank and Appendable: a disc marked both finalized and
        // appendable is Closed. Held is tested only once the disc itself raises no objection, and
        // a state with none of the known bits ends as Closed.
        if (state & MediaStateWriteProtected)
            medium->state = Medium::WriteProtected;
        else if (state & MediaStateFinalized)
            medium->state = Medium::Closed;
        else if (state & (MediaStateDamaged | MediaStateEraseRequired | MediaStateNonEmptySession))
            medium->state = Medium::Damaged;
        else if ((state & MediaStateUnsupportedMedia) || !supported)
            medium->state = Medium::NotWritable;
        else if (!holder.isEmpty() &&
                 holder.compare(QString::fromWCharArray(kClientName), Qt::CaseInsensitive) != 0) {
            // The name comparison ignores case and lets our own client name pass.
            medium->state = Medium::Held;
            medium->holder = holder;
        } else if (state & MediaStateBlank)
            medium->state = Medium::Blank;
        else if (state & MediaStateAppendable)
            medium->state = Medium::Appendable;
        else
            medium->state = Medium::Closed;
        // The other states take no session, so their addresses keep the defaults of Medium. A held
        // disc may become writable once the other program lets go, so its addresses are still
        // read.
        if (medium->state != Medium::Blank && medium->state != Medium::Appendable &&
            medium->state != Medium::Held)
            return;
        LONG nwa = 0, free = 0, previous = -1;
        writer->get_NextWritableAddress(&nwa);
        writer->get_FreeSectorsOnMedia(&free);
        // A blank disc has no previous session; there and after a failed call lastSessionStart
        // stays at -1.
        if (medium->state != Medium::Blank &&
            SUCCEEDED(writer->get_StartAddressOfPreviousSession(&previous)))
            medium->lastSessionStart = previous;
        medium->nextWritable = nwa;
        medium->freeBlocks = free;
    });
    return ok;
}

// Sets up recorder and data writer, connects the events, then lets the service pull the image
// through PullStream. Everything runs on one COM thread, and the caller waits for its end.
QString write(const QString &uniqueId, qint64 bytes, const Pull &pull, const WriteHooks &hooks)
{
    QString result;
    onComThread([&] {
        Com<IDiscRecorder2> recorder;
        HRESULT hr = openRecorder(uniqueId, &recorder);
        // If the recorder cannot be opened, there is no letter to ask for and the message names
        // the id.
        const QString drive = SUCCEEDED(hr) ? volumeOf(recorder.get()) : uniqueId;
        Com<IDiscFormat2Data> writer;
        // Each step runs only if the one before succeeded, so hr holds the first failure when it
        // is checked below.
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(CLSID_DiscFormat2Data, nullptr, CLSCTX_ALL, IID_DiscFormat2Data,
                                  writer.out());
        if (SUCCEEDED(hr))
            hr = writer->put_Recorder(recorder.get());
        if (SUCCEEDED(hr)) {
            Bstr client(QString::fromWCharArray(kClientName));
            // The service wants a client name before it writes, and shows it to other programs as
            // the holder of the drive.
            hr = writer->put_ClientName(client.get());
        }
        // The disc stays open for the next session.
        if (SUCCEEDED(hr))
            hr = writer->put_ForceMediaToBeClosed(VARIANT_FALSE);
        if (FAILED(hr)) {
            result = message(hr, drive);
            return;
        }
        Com<IConnectionPointContainer> points;
        Com<IConnectionPoint> point;
        // 0 stands for not connected. Recording goes on without events: progress is missing then,
        // but cancelling still works through the stream.
        DWORD cookie = 0;
        auto *events = new WriteEvents(hooks);
        if (SUCCEEDED(writer->QueryInterface(IID_IConnectionPointContainer, points.out())) &&
            SUCCEEDED(points->FindConnectionPoint(
                IID_DiscFormat2DataEvents, reinterpret_cast<IConnectionPoint **>(point.out())))) {
            if (FAILED(point->Advise(events, &cookie)))
                cookie = 0;
        }
        auto *stream = new PullStream(bytes, pull, hooks.cancelRequested);
        // Returns when the session is finished or has failed. In the meantime the service reads
        // from stream and calls events.
        hr = writer->Write(stream);
        // Ends the connection first, so that the service gives up its reference to events before
        // ours is released.
        if (cookie)
            point->Unadvise(cookie);
        events->Release();
        // Has to come before the Release(), which may delete the stream.
        const QString streamError = stream->error();
        stream->Release();
        // A cancel request that came too late to stop the writing changes nothing: the session is
        // on the disc, so result stays empty.
        if (SUCCEEDED(hr))
            return;
        // A cancelled write can fail with various codes, E_FAIL from our own stream among them, so
        // the request decides and not the code.
        if (hooks.cancelRequested && hooks.cancelRequested())
            hr = E_REQUEST_CANCELLED;
        QString holder;
        if (hr == E_RECORDER_LOCKED) {
            Bstr owner;
            recorder->get_ExclusiveAccessOwner(owner.out());
            holder = owner.text().trimmed();
        }
        result = message(hr, drive, holder);
        // The stream's own reason is the real cause of a failed read. After a cancel it would only
        // repeat the message.
        if (!streamError.isEmpty() && hr != E_REQUEST_CANCELLED)
            result += QStringLiteral(" (the image: %1)").arg(streamError);
    });
    return result;
}

// An empty string means success, as with write().
QString eject(const QString &uniqueId)
{
    QString result;
    onComThread([&] {
        Com<IDiscRecorder2> recorder;
        HRESULT hr = openRecorder(uniqueId, &recorder);
        if (SUCCEEDED(hr))
            hr = recorder->EjectMedia();
        if (FAILED(hr))
            result = message(hr, driveName(uniqueId));
    });
    return result;
}

MediumReader volumeReader(const QString &volume)
{
    // One handle for the reader's life, closed with its last copy.
    struct Volume
    {
        // The destructor closes the handle, so Volume must not be copied; the reader's copies
        // share one through the shared_ptr.
        HANDLE handle = INVALID_HANDLE_VALUE;
        DWORD openError = 0;
        ~Volume()
        {
            if (handle != INVALID_HANDLE_VALUE)
                CloseHandle(handle);
        }
    };
    auto v = std::make_shared<Volume>();
    // Gives \\.\E: for "E:", which opens the volume as a raw device and not a folder on it.
    const QString path = QStringLiteral("\\\\.\\") + volume;
    v->handle = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // Creating the reader does not report a failure. The code is saved at once, before another
    // system call can overwrite it, and every read then returns it in its message.
    if (v->handle == INVALID_HANDLE_VALUE) {
        v->openError = GetLastError();
    } else {
        // Reads up to the end of the disc, not only of the file system the
        // volume was mounted with (a session written since lies beyond it).
        DWORD unused = 0;
        // The result is not checked: without the extension, reads beyond the file system fail and
        // are reported there.
        DeviceIoControl(v->handle, FSCTL_ALLOW_EXTENDED_DASD_IO, nullptr, 0, nullptr, 0, &unused,
                        nullptr);
    }
    return [v, path](qint64 address, char *buf, qint64 size, QString *error) {
        if (v->handle == INVALID_HANDLE_VALUE) {
            *error = QStringLiteral("cannot open %1 (error %2)").arg(path).arg(v->openError);
            return false;
        }
        qint64 done = 0;
        while (done < size) {
            // The handle is synchronous, so this structure only carries the position. Each read
            // names its own place, and there is no separate seek to keep in step.
            OVERLAPPED at;
            ZeroMemory(&at, sizeof at);
            const quint64 offset = quint64(address + done);
            // Windows takes the offset in two halves: 5 GiB, or 0x140000000, becomes OffsetHigh 1
            // and Offset 0x40000000. A raw volume accepts only whole sectors, so address and size
            // should be multiples of 2048.
            at.Offset = DWORD(offset & 0xffffffffu);
            at.OffsetHigh = DWORD(offset >> 32);
            // Pieces of at most 1 MiB keep the count well within a DWORD; 2.5 MiB take three
            // reads.
            const DWORD want = DWORD(std::min<qint64>(size - done, 1 << 20));
            DWORD got = 0;
            // A successful read of 0 bytes is the end of the disc. Without this test the loop
            // would never finish, as done would stop growing.
            if (!ReadFile(v->handle, buf + done, want, &got, &at) || got == 0) {
                *error = QStringLiteral("read error at block %1").arg((address + done) / 2048);
                return false;
            }
            done += got;
        }
        return true;
    };
}

} // namespace recordingService
} // namespace fm
