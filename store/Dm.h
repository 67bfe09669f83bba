#pragma once

#include "store/ReportList.h"

#include <QDateTime>
#include <QObject>
#include <QString>

class QItemSelectionModel;

namespace fm {

// The report list data module "dm": owns the table fmRpt and fmDs, the
// selection and cursor of the list grid that shows it. One object for the
// whole run, created before every window and destroyed after all of them.
//
// The list file fmList.txt (in DataDir) is read by DataModuleCreate() and
// written after every posted or removed entry, atomically, so a crash leaves
// the old or the new list, never a torn one or none; it is written once more
// at destruction. Write failures are shown through fm::Messages.
//
//     Tdm dm;
//     try { dm.DataModuleCreate(); } catch (const FileError &e) { Messages::error(e.message()); }
class Tdm : public QObject
{
    Q_OBJECT

public:
    explicit Tdm(QObject *parent = nullptr);
    ~Tdm() override; // DataModuleDestroy(); a failure is shown, never thrown

    // The live data module (the last one created), for the windows that use it.
    static Tdm *instance();

    ReportList *const fmRpt;
    // What the list grid shows through: its selection (several rows may be
    // selected) and its cursor, kept in step with fmRpt's current entry.
    QItemSelectionModel *const fmDs;

    // Creates DataDir and ReportDir when missing and loads the list file.
    // Throws FileError: "Cannot create data directory.", "Cannot create Report
    // directory." (the list then stays closed and is never written), a list file
    // that cannot be read (closed too, the file is left alone), or a bad value in
    // it (the list stays open with the entries before that line; the file is
    // first copied to fmList.txt.bad, so the next write cannot lose the rest).
    void DataModuleCreate();
    // Writes the list file if the list is open. Throws FileError.
    void DataModuleDestroy();

    static QString ListFilePath();

    // Whether the current entry (or a row) is among the rows selected in the grid.
    bool selected() const;
    bool isSelected(int row) const;

    // The list update after a report has been saved: an entry whose Caption
    // equals the file name (ignoring case) is removed, then one is appended
    // with cDateTime, FileName, Caption and sType set, and posted.
    void AddReportEntry(const QString &path, const QString &type,
                        const QDateTime &when = QDateTime::currentDateTime());

    // The file name part of a path (after the last "/" or "\").
    static QString CaptionOf(const QString &path);

    // The path a FileName value names (decoded from the code page).
    static QString PathOf(const QByteArray &fileNameBytes);

private:
    void saveAfterChange();

    bool m_syncing = false;
    bool m_holdWrite = false;
};

} // namespace fm
