#pragma once

#include <QList>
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

// Everything made at start-up, in this order: the report list data module,
// the main window (with registerLink), the settings dialog, the progress window,
// the report window, the range dialog and the burn window. Released in the
// reverse order, so the main window and registerLink go before the data module,
// which writes the report list last.
class ProgramWindows
{
public:
    explicit ProgramWindows(SerialPort *port = nullptr);
    ~ProgramWindows();

    ReportListStore *listStore() const { return m_listStore.get(); }
    MainWindow *mainWindow() const { return m_mainWindow.get(); }
    CommSettingsDialog *commSettingsDialog() const { return m_commSettingsDialog.get(); }
    ProgressWindow *progressWindow() const { return m_progressWindow.get(); }
    ReportWindow *reportWindow() const { return m_reportWindow.get(); }
    RangeDialog *rangeDialog() const { return m_rangeDialog.get(); }
    BurnWindow *burnWindow() const { return m_burnWindow.get(); }

    // The windows the language files relabel, in creation order.
    QList<QWidget *> languageWindows() const;

    // The report window's Detail and Summary requests to their upload
    // commands, and the progress window's Cancel to the link's Abort. The
    // dialog, link and progress window must live as long as the report window.
    static void wireUploadCommands(ReportWindow &report, RangeDialog &dialog, RegisterLink &bus,
                                   ProgressWindow &progress);

private:
    // Declared in creation order: members go in the reverse order.
    std::unique_ptr<ReportListStore> m_listStore;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<CommSettingsDialog> m_commSettingsDialog;
    std::unique_ptr<ProgressWindow> m_progressWindow;
    std::unique_ptr<ReportWindow> m_reportWindow;
    std::unique_ptr<RangeDialog> m_rangeDialog;
    std::unique_ptr<BurnWindow> m_burnWindow;
};

} // namespace fm
