#include "base/Texts.h"

namespace fm {

namespace {
BuiltinTexts defaults()
{
    BuiltinTexts t;
    t.sConnect = QStringLiteral("Connect");
    t.sDisconnect = QStringLiteral("Disconnect");
    t.sERROR = QStringLiteral("Error");
    t.sWait = QStringLiteral("Waiting");
    t.sCheckEcrTips = QStringLiteral("Check ecr status");
    t.sUpload = QStringLiteral("Upload:");
    t.SErrorOpen = QStringLiteral("Error opening");
    t.Smessage = QStringLiteral("please select other ports.");
    t.SReadOnly = QStringLiteral("PAMI?? FISKALNA NIE ZAMKNI?TA.");
    t.ProductTitle = QStringLiteral("TARVO PLUS FM");
    t.BurnFrmText = {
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
