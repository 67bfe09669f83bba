#pragma once

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace fm {
class CommSettingsDialog;
class MainWindow;
class ProgressWindow;
class SerialPort;
class RegisterLink;
class ReportListStore;
class ReportWindow;
class RangeDialog;
class BurnWindow;
class FindResultDialog;

// Everything made at start-up, in this order: the report list data module,
// the register link (tracing, on port or the real serial port when null), the
// main window, the settings dialog, the progress window, the report window,
// the range dialog, the burn window and the register search's results. Released in the reverse
// order, so the windows go before the link and the link before the data module, which writes the
// report list last. Every connection between them is made here.
class ProgramWindows
{
public:
    explicit ProgramWindows(SerialPort *port = nullptr);
    ~ProgramWindows();

    ReportListStore *listStore() const { return m_listStore.get(); }
    RegisterLink *registerLink() const { return m_registerLink.get(); }
    MainWindow *mainWindow() const { return m_mainWindow.get(); }
    CommSettingsDialog *commSettingsDialog() const { return m_commSettingsDialog.get(); }
    ProgressWindow *progressWindow() const { return m_progressWindow.get(); }
    ReportWindow *reportWindow() const { return m_reportWindow.get(); }
    RangeDialog *rangeDialog() const { return m_rangeDialog.get(); }
    BurnWindow *burnWindow() const { return m_burnWindow.get(); }
    FindResultDialog *findResultDialog() const { return m_findResultDialog.get(); }

    // The windows the language files relabel, in creation order.
    QList<QWidget *> languageWindows() const;

    // The report window's Detail and Summary requests to their upload
    // commands, and the progress window's Cancel to the link's abort(). The
    // dialog, link and progress window must live as long as the report window.
    // readOnly tells whether the uploads ask for the read-only read modes
    // (none: never).
    static void wireUploadCommands(ReportWindow &report, RangeDialog &dialog, RegisterLink &bus,
                                   ProgressWindow &progress, std::function<bool()> readOnly = {});

private:
    // At the first start (no port in SYSTEM.CFG): the default entry opens the
    // first discovered port when its own device is not among them.
    static void chooseFirstStartPort();
    // The register search of the main window's menu: a chosen result opens
    // the settings dialog with it filled in.
    void findRegisterFromMenu();
    // Find pressed in the open settings dialog: the search, then the chosen
    // result into the dialog.
    void findRegisterFromDialog();
    // The search with the progress window, then the result list: the chosen
    // port and rate, or false.
    bool findRegister(const QStringList &devices, QString *device, int *baudIndex);

    // Declared in creation order: members go in the reverse order.
    std::unique_ptr<ReportListStore> m_listStore;
    std::unique_ptr<RegisterLink> m_registerLink;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<CommSettingsDialog> m_commSettingsDialog;
    std::unique_ptr<ProgressWindow> m_progressWindow;
    std::unique_ptr<ReportWindow> m_reportWindow;
    std::unique_ptr<RangeDialog> m_rangeDialog;
    std::unique_ptr<BurnWindow> m_burnWindow;
    std::unique_ptr<FindResultDialog> m_findResultDialog;
};

} // namespace fm
