#pragma once

#include "archive/DriveDiagnostics.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QList>
#include <QMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace burn {
struct burn_drive;
struct burn_drive_info;
struct burn_disc;
struct burn_write_opts;
} // namespace burn

struct Iso_Image;

namespace fm {

struct RecordedFile;
namespace recordingService {
struct Medium;
}

// The disc recorder of the burn window, on libisoburn/libisofs/libburn.
//
// Every recording adds one session: the files inserted since the last
// clearImage go into the image, on top of the file tree of the session named
// by sessionToImport. A drive is an optical drive found by the scan or a file
// named in SYSTEM.CFG [Burner] (libburn "stdio:" address), which records into
// an ISO image file.
//
// All calls come from the thread that owns the object. Writing runs on a
// thread of its own; while it runs only bytesWritten and the read-only
// queries may be used, and every call that would touch the drive is refused.
// finalizingTrack, logLine and writeFinished are always emitted on the
// owner's thread.
//
// Once a session is written and the drive read again, the recorder reads the
// new session back as a later recording imports it and compares every file of
// this run with its source (Options::Verify); any difference or unreadable
// file ends the run with an error naming it.
class DiscRecorder : public QObject
{
    Q_OBJECT
public:
    // Recording settings, fixed for the run except the write speed.
    struct Options
    {
        int readSpeed = 0; // kB/s, 0 = the drive's highest
        bool underrunProtection = true;
        bool testWrite = false;    // simulate only
        bool finalizeDisc = false; // false leaves the disc open for more sessions
        bool writePostGap = true;  // pads the track so an image is never below 300 blocks
        bool performOpc = false;
        bool replaceFile = false; // a second file of the same name replaces the first
        bool jolietFileSystem = true;
        int cacheSize = 4 * 1024 * 1024; // bytes of the write buffer (fifo)
        // initializeDevices takes these two from SYSTEM.CFG [Burner].
        bool verify = true;    // read the new session back and compare
        bool manifest = false; // each session also holds SHA256SUMS of all its files
    };

    // A session on the medium.
    struct Session
    {
        int number = 0;
        qint64 startBlock = 0;
        qint64 blocks = 0;
    };

    // The figures of the last recording.
    struct RunFigures
    {
        double verifyMs = 0; // reading back and comparing
        int verifiedFiles = 0;
        qint64 verifiedBytes = 0;
        bool verified = false;     // read back, every file equal
        bool verifyFailed = false; // read back, and a file differs or is unreadable
    };

    explicit DiscRecorder(QObject *parent = nullptr);
    ~DiscRecorder() override;

    // Starts the drive layer (once) and fills deviceList: the optical drives
    // found by the scan, then the file-backed drives of SYSTEM.CFG [Burner].
    bool initializeDevices();
    bool driveLayerReady() const { return m_layerUp; }
    QStringList deviceList() const;
    // Why drives are missing or unusable, as found by initializeDevices: no
    // optical drive (and why), file-backed drives that cannot record. Put in
    // words at each call, so a language file loaded since speaks them.
    QStringList driveNotes() const;

    // Makes the drive of an entry of deviceList (or a libburn address such as
    // "stdio:/path/file.iso") the drive of all later operations.
    bool selectDevice(const QString &entry);
    QString selectedAddress() const { return m_address; }
    // Held by the recorder (always while a recording runs).
    bool driveAcquired() const { return m_busy.load() || m_drive != nullptr; }

    // 1.. a session number, -1 the last session.
    qint16 sessionToImport() const { return m_sessionToImport; }
    void setSessionToImport(qint16 session) { m_sessionToImport = session; }

    // Adds the file (or the folder with its content) at path to the image
    // folder imageFolder ("\" or "/" for the root, "\a\b" for a subfolder).
    // keepFolders puts it under its own folder chain inside imageFolder.
    // A name already in the folder is left alone (unless replaceFile); a path
    // that names no file or folder adds nothing. Returns whether it was added.
    bool insertFile(const QString &imageFolder, const QString &path, bool keepFolders);
    int folderCount() const { return m_folderCount; }
    int fileCount() const { return m_fileCount; }

    void setWriteSpeed(int kBytesPerSecond) { m_writeSpeed = kBytesPerSecond; }

    const Options &options() const { return m_options; }
    void setOptions(const Options &options) { m_options = options; }

    // Builds the image: the tree of the session to import, then the inserted
    // files (a listed file replaces a carried-over file of the same name, so
    // the newer copy is recorded; the old one stays in its own session).
    // Afterwards imageBlocks is valid.
    bool prepareImage();
    qint64 imageBlocks() const { return m_imageBlocks; }

    // Free 2048-byte blocks on the medium; 0 while a recording runs or when
    // no medium can be queried.
    quint32 freeBlocks();

    // Begins writing the prepared image on the writer thread and returns true
    // once writing is under way. If it cannot start, writeFinished is emitted
    // with the reason before it returns false.
    bool startWrite();
    qint64 bytesWritten() const { return m_bytesWritten.load(); }
    // Asks the drive to stop the running write; writeFinished follows with an
    // error. Once the write has ended it does nothing: the read-back runs to
    // its end. Safe at any time from the owner's thread.
    void cancelWrite();
    bool isWriting() const { return m_busy.load(); }

    // Drops every file and folder from the image.
    void clearImage();

    // A new session of these files in the root, after the last session:
    // the image emptied first, so nothing from an earlier try comes along.
    void stageFiles(const QStringList &paths);
    // Why paths cannot all be recorded in one folder (two files of the same
    // name, or of names that differ only in letter case, which Windows takes
    // for one: stageFiles keeps the first), or empty.
    static QString sameNameClash(const QStringList &paths);
    // The longest name Joliet (what Windows reads) records in full, in UTF-16
    // units not counting the dot; longer names are cut there (and numbered
    // where several are cut alike), Rock Ridge keeps them whole.
    static constexpr int kJolietNameLimit = 103;

    // Ejects the disc (releases the drive; a file-backed drive is only
    // released). The next operation acquires it again.
    bool ejectDisc();

    // The reason of the last failed operation.
    QString lastError() const { return m_lastError; }

    // The sessions of the medium in the selected drive, oldest first, and the
    // files (path in the image -> size) visible in the last one.
    bool readSessions(QList<Session> *sessions, QMap<QString, qint64> *files);

    RunFigures lastRunFigures() const { return m_figures; }

    // Test seams: a drive layer that fails to start, and a medium with the
    // given free-block count.
    static void setLayerFailureForTest(bool fail);
    void setFreeBlocksOverride(std::optional<quint32> blocks) { m_freeOverride = blocks; }
    // Called on the writer thread between writing and reading back, with the
    // drive's address (to change a source file or damage an image).
    static void setBeforeVerifyHookForTest(std::function<void(const QString &address)> hook);

    // The inserted tree (internal to the recorder).
    struct Node;

signals:
    void finalizingTrack(QObject *source);
    // A line for the log (the read-back's result per file and its summary).
    void logLine(QObject *source, const QString &line);
    void writeFinished(QObject *source, const QString &error);

private:
    bool ensureDrive();
    void releaseDrive(bool eject);
    Node *folderNode(const QString &imageFolder, bool create);
    bool insertInto(Node *folder, const QString &name, const QString &path);
    bool buildImage(bool sizeOnly, burn::burn_disc **disc, QString *error);
    bool failStart(const QString &error);
    void writerLoop(burn::burn_disc *disc, burn::burn_write_opts *opts, qint64 imageBytes,
                    std::shared_ptr<std::vector<RecordedFile>> recorded);
    QString verifySession(const std::vector<RecordedFile> &recorded);
    void postLog(const QString &line);
    void finishRun(const QString &error, RunFigures figures,
                   const std::vector<RecordedFile> &recorded);
    void longJolietNames(const Node *folder, const QString &prefix, QStringList &out) const;
    void recordedFiles(const Node *folder, const QString &prefix,
                       std::vector<RecordedFile> &out) const;

    // Writers of the system's recording service (ServiceRecording.cpp): the
    // selected drive is one when its address is a drive letter ("E:").
    struct ServiceRun;
    bool serviceDrive() const;
    void addServiceDrives();
    bool serviceMedium(recordingService::Medium *medium);
    bool serviceBuild(bool sizeOnly, qint64 pad, ServiceRun *run, QString *error);
    bool servicePrepare();
    quint32 serviceFreeBlocks();
    bool serviceStartWrite();
    void serviceWriterLoop(std::shared_ptr<ServiceRun> run,
                           std::shared_ptr<std::vector<RecordedFile>> recorded, const QString &id,
                           const QString &volume);
    bool serviceEject();
    bool serviceReadSessions(QList<Session> *sessions, QMap<QString, qint64> *files);
    // The read-back of an imported session (null: unreadable, for readError).
    QString verifyImported(const std::vector<RecordedFile> &recorded, Iso_Image *image,
                           const QString &readError,
                           const std::function<bool(qint64, char *, qint64, QString *)> &read);
    QMap<QString, QString> m_serviceIds; // "E:" -> the writer's unique id
    qint64 m_servicePad = 0;
    std::atomic<bool> m_cancelService{false};

    bool m_layerUp = false;
    bool m_layerOwned = false;
    QStringList m_entries;
    QStringList m_addresses;
    QString m_address;
    burn::burn_drive_info *m_dinfo = nullptr;
    burn::burn_drive *m_drive = nullptr;
    qint16 m_sessionToImport = -1;
    int m_writeSpeed = 0;
    Options m_options;

    std::unique_ptr<Node> m_root;
    int m_folderCount = 0;
    int m_fileCount = 0;
    quint64 m_treeGeneration = 0;
    quint64 m_preparedGeneration = ~quint64(0);
    qint64 m_imageBlocks = 0;
    QString m_lastError;
    std::optional<quint32> m_freeOverride;
    // What initializeDevices found for driveNotes: the scan came back empty
    // (the device files and the drive library's messages), the file drives.
    bool m_scanFoundNone = false;
    QList<OpticalDevice> m_noDriveDevices;
    QStringList m_scanMessages;
    QStringList m_fileDrives;
    // What the recording service said when asked for its writers, as it said it.
    QStringList m_serviceNotes;
    // SHA256SUMS of the image last built for writing, and its entries.
    QByteArray m_manifest;
    QMap<QString, QByteArray> m_manifestSha; // path in the image -> its hash
    // Carried-over files and the hashes an earlier SHA256SUMS gave them.
    QMap<QString, QByteArray> m_carriedSha;
    RunFigures m_figures;

    std::atomic<qint64> m_bytesWritten{0};
    std::atomic<bool> m_busy{false};
    std::thread m_writer;
    // The drive cancelWrite may stop: set while the write runs, cleared by
    // the writer thread before it releases or re-reads the drive (m_drive
    // and m_dinfo belong to that thread until the recording ends).
    std::mutex m_cancelLock;
    burn::burn_drive *m_cancelTarget = nullptr;
};

} // namespace fm
