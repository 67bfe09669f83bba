/*
 * Declares by hand the binary contract of the Windows recording service, with nothing in it that
 * runs. A client creates a class by its CLSID, asks for an interface by its IID and calls through
 * the struct of that interface, so the ids and the order of the virtual methods must match the
 * service exactly. The recorder object is chosen through the disc master, bound to a drive by its
 * unique id and handed to the data format object, which reports on the medium and writes a stream.
 * Progress comes back through the event argument interfaces.
 */
#pragma once

// The part of Windows' recording service (IMAPI2) that the recorder uses:
// class and interface ids, the methods of each interface in their order in
// the service's interface definitions, and its error codes. MinGW-w64 10
// (Debian 12) ships no imapi2.h; a newer one may, and declares the same.
// Windows only.

#include <windows.h>

#include <oaidl.h>
#include <objidl.h>
#include <ocidl.h>

namespace imapi {

// {2735412E-7F64-5B0F-8F00-5D77AFBE261E} and its neighbours.
inline constexpr GUID serviceGuid(unsigned long first, unsigned short second)
{
    // Only the first two fields vary: 0x27354130 and 0x7F64 give
    // {27354130-7F64-5B0F-8F00-5D77AFBE261E}.
    return GUID{first, second, 0x5B0F, {0x8F, 0x00, 0x5D, 0x77, 0xAF, 0xBE, 0x26, 0x1E}};
}

// The CLSID constants name classes to create, the IID constants interfaces to ask an object for;
// the two kinds are not interchangeable though both are plain GUIDs.
inline constexpr GUID CLSID_DiscMaster2 = serviceGuid(0x2735412E, 0x7F64);
inline constexpr GUID CLSID_DiscRecorder2 = serviceGuid(0x2735412D, 0x7F64);
inline constexpr GUID CLSID_DiscFormat2Data = serviceGuid(0x2735412A, 0x7F64);
inline constexpr GUID IID_DiscMaster2 = serviceGuid(0x27354130, 0x7F64);
inline constexpr GUID IID_DiscRecorder2 = serviceGuid(0x27354133, 0x7F64);
// The second field differs here and in the next id (0x8F64, 0x9F64), so it cannot be folded into
// serviceGuid as a constant.
inline constexpr GUID IID_DiscFormat2 = serviceGuid(0x27354152, 0x8F64);
inline constexpr GUID IID_DiscFormat2Data = serviceGuid(0x27354153, 0x9F64);
inline constexpr GUID IID_WriteEngine2EventArgs = serviceGuid(0x27354136, 0x7F64);
inline constexpr GUID IID_DiscFormat2DataEventArgs = serviceGuid(0x2735413D, 0x7F64);
// Names an event interface, which the client implements and the service calls.
inline constexpr GUID IID_DiscFormat2DataEvents = serviceGuid(0x2735413C, 0x7F64);

// The dispatch id of DDiscFormat2DataEvents::Update.
inline constexpr DISPID kDataEventsUpdate = 0x200;

// IMAPI_FORMAT2_DATA_MEDIA_STATE (flags)
enum MediaState : int {
    // Zero is the absence of flags: test for it with ==, since an & with it is never true.
    MediaStateUnknown = 0,
    MediaStateOverwriteOnly = 0x1,
    MediaStateBlank = 0x2,
    // Flags combine: an appendable disc whose next session must be the last reads 0x4 | 0x8 = 0xC.
    MediaStateAppendable = 0x4,
    MediaStateFinalSession = 0x8,
    MediaStateDamaged = 0x400,
    MediaStateEraseRequired = 0x800,
    MediaStateNonEmptySession = 0x1000,
    MediaStateWriteProtected = 0x2000,
    MediaStateFinalized = 0x4000,
    MediaStateUnsupportedMedia = 0x8000,
    // The union of the six flags from 0x400 to 0x8000. A state of 0x1004 masked with it leaves
    // 0x1000, a reason against writing, while 0x6 leaves 0.
    MediaStateUnsupportedMask = 0xfc00,
};

// IMAPI_MEDIA_PHYSICAL_TYPE
enum MediaType : int {
    // Consecutive numbers, not flags: 3 is MediaCdRw and not a mix of 1 and 2, so compare with ==.
    MediaUnknown = 0,
    MediaCdRom = 1,
    MediaCdR = 2,
    MediaCdRw = 3,
    MediaDvdRom = 4,
    MediaDvdRam = 5,
    MediaDvdPlusR = 6,
    MediaDvdPlusRw = 7,
    MediaDvdPlusRDualLayer = 8,
    MediaDvdDashR = 9,
    MediaDvdDashRw = 10,
    MediaDvdDashRDualLayer = 11,
    // The service knows further types above 12, Blu-ray among them, so a switch over a reported
    // type needs a default branch.
    MediaDisk = 12,
};

// IMAPI_FORMAT2_DATA_WRITE_ACTION
enum WriteAction : int {
    ActionValidatingMedia = 0,
    ActionFormattingMedia = 1,
    ActionInitializingHardware = 2,
    ActionCalibratingPower = 3,
    ActionWritingData = 4,
    ActionFinalization = 5,
    ActionCompleted = 6,
    // Numbered above ActionCompleted, so a test for values of 6 or more would take a running
    // verification for the end.
    ActionVerifying = 7,
};

// The service's error codes (facility 0xAA).
inline constexpr HRESULT E_REQUEST_CANCELLED = HRESULT(0xC0AA0002);
// The literal does not fit a signed 32-bit value, hence the cast. The result is negative, so
// FAILED() holds for it; the fields are severity bits, facility 0xAA and code 0x0202.
inline constexpr HRESULT E_RECORDER_MEDIA_NO_MEDIA = HRESULT(0xC0AA0202);
inline constexpr HRESULT E_RECORDER_MEDIA_INCOMPATIBLE = HRESULT(0xC0AA0203);
inline constexpr HRESULT E_RECORDER_MEDIA_UPSIDE_DOWN = HRESULT(0xC0AA0204);
// This state and the two after it can pass by themselves, unlike a missing or incompatible disc.
inline constexpr HRESULT E_RECORDER_MEDIA_BECOMING_READY = HRESULT(0xC0AA0205);
inline constexpr HRESULT E_RECORDER_MEDIA_FORMAT_IN_PROGRESS = HRESULT(0xC0AA0206);
inline constexpr HRESULT E_RECORDER_MEDIA_BUSY = HRESULT(0xC0AA0207);
inline constexpr HRESULT E_RECORDER_MEDIA_WRITE_PROTECTED = HRESULT(0xC0AA0209);
inline constexpr HRESULT E_RECORDER_COMMAND_TIMEOUT = HRESULT(0xC0AA020D);
inline constexpr HRESULT E_RECORDER_MEDIA_SPEED_MISMATCH = HRESULT(0xC0AA020F);
inline constexpr HRESULT E_RECORDER_LOCKED = HRESULT(0xC0AA0210);
inline constexpr HRESULT E_RECORDER_INVALID_RESPONSE_FROM_DEVICE = HRESULT(0xC0AA02FF);
inline constexpr HRESULT E_LOSS_OF_STREAMING = HRESULT(0xC0AA0300);
inline constexpr HRESULT E_UNEXPECTED_RESPONSE_FROM_DEVICE = HRESULT(0xC0AA0301);
// Codes from 0x0400 up come from the data format object, those at 0x02xx from the recorder and its
// medium.
inline constexpr HRESULT E_DF2DATA_WRITE_IN_PROGRESS = HRESULT(0xC0AA0400);
inline constexpr HRESULT E_DF2DATA_WRITE_NOT_IN_PROGRESS = HRESULT(0xC0AA0401);
inline constexpr HRESULT E_DF2DATA_INVALID_MEDIA_STATE = HRESULT(0xC0AA0402);
inline constexpr HRESULT E_DF2DATA_STREAM_NOT_SUPPORTED = HRESULT(0xC0AA0403);
inline constexpr HRESULT E_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA = HRESULT(0xC0AA0404);
inline constexpr HRESULT E_DF2DATA_MEDIA_NOT_BLANK = HRESULT(0xC0AA0405);
inline constexpr HRESULT E_DF2DATA_MEDIA_IS_NOT_SUPPORTED = HRESULT(0xC0AA0406);
inline constexpr HRESULT E_DF2DATA_RECORDER_NOT_SUPPORTED = HRESULT(0xC0AA0407);
inline constexpr HRESULT E_DF2DATA_CLIENT_NAME_IS_NOT_VALID = HRESULT(0xC0AA0408);

// Seven slots of IUnknown and IDispatch come first, so get__NewEnum is the eighth. No struct here
// carries a uuid, so __uuidof cannot be used and the IID constant must be passed. There is no
// virtual destructor, as it would add slots: objects are given up with Release, not delete.
struct IDiscMaster2 : public IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IEnumVARIANT **ppunk) = 0;
    // Indexes run from 0 to the count less one. The string is the writer's unique id, as
    // InitializeDiscRecorder takes it, and the caller frees it with SysFreeString.
    virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, BSTR *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG *value) = 0;
    // The call can succeed and still answer no, so check the value besides the HRESULT.
    // VARIANT_TRUE is -1, not 1.
    virtual HRESULT STDMETHODCALLTYPE get_IsSupportedEnvironment(VARIANT_BOOL *value) = 0;
};

// A newly created recorder stands for no drive until InitializeDiscRecorder succeeds. Methods hold
// their place even if nobody calls them: without get_VendorId, a call of get_VolumePathNames would
// land in get_VolumeName.
struct IDiscRecorder2 : public IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE EjectMedia() = 0;
    virtual HRESULT STDMETHODCALLTYPE CloseTray() = 0;
    // Every successful acquisition needs its ReleaseExclusiveAccess, or other programs stay locked
    // out of the drive.
    virtual HRESULT STDMETHODCALLTYPE AcquireExclusiveAccess(VARIANT_BOOL force,
                                                             BSTR clientName) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseExclusiveAccess() = 0;
    virtual HRESULT STDMETHODCALLTYPE DisableMcn() = 0;
    virtual HRESULT STDMETHODCALLTYPE EnableMcn() = 0;
    virtual HRESULT STDMETHODCALLTYPE InitializeDiscRecorder(BSTR recorderUniqueId) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ActiveDiscRecorder(BSTR *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VendorId(BSTR *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ProductId(BSTR *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ProductRevision(BSTR *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VolumeName(BSTR *value) = 0;
    // The array holds VARIANTs with strings such as a drive letter's path; the caller destroys it
    // with SafeArrayDestroy.
    virtual HRESULT STDMETHODCALLTYPE get_VolumePathNames(SAFEARRAY **value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DeviceCanLoadMedia(VARIANT_BOOL *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LegacyDeviceNumber(LONG *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SupportedFeaturePages(SAFEARRAY **value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentFeaturePages(SAFEARRAY **value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SupportedProfiles(SAFEARRAY **value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentProfiles(SAFEARRAY **value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SupportedModePages(SAFEARRAY **value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExclusiveAccessOwner(BSTR *value) = 0;
};

// Its five methods lie between those of IDispatch and those of IDiscFormat2Data, so adding one
// here would shift the whole derived interface.
struct IDiscFormat2 : public IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE IsRecorderSupported(IDiscRecorder2 *recorder,
                                                          VARIANT_BOOL *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsCurrentMediaSupported(IDiscRecorder2 *recorder,
                                                              VARIANT_BOOL *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MediaPhysicallyBlank(VARIANT_BOOL *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MediaHeuristicallyBlank(VARIANT_BOOL *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SupportedMediaTypes(SAFEARRAY **value) = 0;
};

struct IDiscFormat2Data : public IDiscFormat2
{
    // Comes before the queries about the medium and before Write, which all refer to the recorder
    // set here.
    virtual HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2 *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Recorder(IDiscRecorder2 **value) = 0;
    // The sense is inverted: VARIANT_TRUE switches underrun protection off, so
    // Options::underrunProtection == true corresponds to VARIANT_FALSE.
    virtual HRESULT STDMETHODCALLTYPE put_BufferUnderrunFreeDisabled(VARIANT_BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BufferUnderrunFreeDisabled(VARIANT_BOOL *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PostgapAlreadyInImage(VARIANT_BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PostgapAlreadyInImage(VARIANT_BOOL *value) = 0;
    // Receives MediaState flags. The out parameter is a plain int, so an enum variable cannot be
    // passed without a cast.
    virtual HRESULT STDMETHODCALLTYPE get_CurrentMediaStatus(int *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WriteProtectStatus(int *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TotalSectorsOnMedia(LONG *value) = 0;
    // Counted in sectors of 2048 bytes: 1000 free sectors hold 2,048,000 bytes. Widen to 64 bits
    // before multiplying, as a LONG overflows from 1,048,576 sectors on.
    virtual HRESULT STDMETHODCALLTYPE get_FreeSectorsOnMedia(LONG *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NextWritableAddress(LONG *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StartAddressOfPreviousSession(LONG *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LastWrittenAddressOfPreviousSession(LONG *value) = 0;
    // VARIANT_TRUE closes the disc with this write, after which no further session can be added.
    virtual HRESULT STDMETHODCALLTYPE put_ForceMediaToBeClosed(VARIANT_BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ForceMediaToBeClosed(VARIANT_BOOL *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    put_DisableConsumerDvdCompatibilityMode(VARIANT_BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_DisableConsumerDvdCompatibilityMode(VARIANT_BOOL *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentPhysicalMediaType(int *value) = 0;
    // Must be set before Write, which otherwise fails with E_DF2DATA_CLIENT_NAME_IS_NOT_VALID.
    virtual HRESULT STDMETHODCALLTYPE put_ClientName(BSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ClientName(BSTR *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RequestedWriteSpeed(LONG *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RequestedRotationTypeIsPureCAV(VARIANT_BOOL *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentWriteSpeed(LONG *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentRotationTypeIsPureCAV(VARIANT_BOOL *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SupportedWriteSpeeds(SAFEARRAY **value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SupportedWriteSpeedDescriptors(SAFEARRAY **value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ForceOverwrite(VARIANT_BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ForceOverwrite(VARIANT_BOOL *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MultisessionInterfaces(SAFEARRAY **value) = 0;
    // Returns when the recording has ended, so it blocks its thread throughout; progress arrives
    // meanwhile through the events.
    virtual HRESULT STDMETHODCALLTYPE Write(IStream *data) = 0;
    // As Write blocks, this has to come from another thread or from within an event.
    virtual HRESULT STDMETHODCALLTYPE CancelWrite() = 0;
    // Takes sectors per second, not kB/s: at 2 KiB a sector, 2400 KiB/s is 1200.
    virtual HRESULT STDMETHODCALLTYPE SetWriteSpeed(LONG requestedSectorsPerSecond,
                                                    VARIANT_BOOL rotationTypeIsPureCAV) = 0;
};

struct IWriteEngine2EventArgs : public IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE get_StartLba(LONG *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SectorCount(LONG *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LastReadLba(LONG *value) = 0;
    // An address on the medium, not a count. With a start of 10000 and 10499 written last, 500
    // sectors are done; in an appended session the start is not 0.
    virtual HRESULT STDMETHODCALLTYPE get_LastWrittenLba(LONG *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TotalSystemBuffer(LONG *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UsedSystemBuffer(LONG *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FreeSystemBuffer(LONG *value) = 0;
};

// The seven inherited getters come first in the table, so one event object yields both the
// addresses and the times.
struct IDiscFormat2DataEventArgs : public IWriteEngine2EventArgs
{
    virtual HRESULT STDMETHODCALLTYPE get_ElapsedTime(LONG *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RemainingTime(LONG *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TotalTime(LONG *value) = 0;
    // Receives a WriteAction value as a plain int.
    virtual HRESULT STDMETHODCALLTYPE get_CurrentAction(int *value) = 0;
};

} // namespace imapi
