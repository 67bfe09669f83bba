#include "base/Texts.h"

namespace fm {

namespace {
BuiltinTexts defaults()
{
    BuiltinTexts t;
    t.connectText = QStringLiteral("Connect");
    t.disconnectText = QStringLiteral("Disconnect");
    t.errorText = QStringLiteral("Error");
    t.waitText = QStringLiteral("Waiting");
    t.checkRegisterTips = QStringLiteral("Check ecr status");
    t.uploadText = QStringLiteral("Upload:");
    t.openErrorText = QStringLiteral("Error opening");
    t.messageText = QStringLiteral("please select other ports.");
    t.readOnlyText = QStringLiteral("PAMI?? FISKALNA NIE ZAMKNI?TA.");
    t.productTitle = QStringLiteral("TARVO PLUS FM");
    t.burnWindowTexts = {
        QStringLiteral("FileName"),
        QStringLiteral("INSUFFICIENT DISC SPACE. REQUIRED %s KB,AVAILABLE %s KB"),
        QStringLiteral("Burning CD - Please wait"),
        QStringLiteral("FINALIZING TRACK - PLEASE WAIT"),
        QStringLiteral("Burning done - No error"),
        QStringLiteral("Burning done - With error"),
        QStringLiteral("Error initializing ASPI Layer"),
        QStringLiteral("Delete Record?"),
        QStringLiteral("Information"),
        QStringLiteral("File exists, replace it or not?"),
        QStringLiteral("empty"),
        QStringLiteral("Type"),
        QStringLiteral("Name"),
        QStringLiteral("DateTime"),
        QStringLiteral("Not found, not recorded: %s"),
        QStringLiteral("Nothing to record: the list holds no file that can be found."),
        QStringLiteral("%s of %s listed files were not found and not recorded"),
    };
    return t;
}

BuiltinTexts g_texts = defaults();
} // namespace

BuiltinTexts &texts()
{
    return g_texts;
}

void resetTexts()
{
    g_texts = defaults();
}

} // namespace fm
