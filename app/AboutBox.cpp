/*
 * Builds a fixed-size about box whose content is laid out by hand in the constructor, in pixels
 * from the top-left corner. The picture and text labels fill the upper part, the licence notice
 * follows, and a line and the OK button end the box. The widgets get the dialog as parent, so Qt
 * deletes them with it. The product title and the focus are set last, once the widgets exist, and
 * OK closes the box through QDialog::accept.
 */
#include "app/AboutBox.h"

#include "app/RaisedLabel.h"
#include "app/ToolImages.h"
#include "base/AppInfo.h"
#include "base/Texts.h"
#include "widgets/MakeNamed.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace fm {

namespace {
// Extra height for the licence lines. The dialog's height, the separator and the button are all
// offset by it, so they move together when it changes: with 70 the box is 330 high, the separator
// sits at 284 and the button at 296.
constexpr int kLicenceHeight = 70;
} // namespace

AboutBox::AboutBox(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About..."));
    // Taller than the original by the licence lines.
    setFixedSize(382, 260 + kLicenceHeight);

    pictureLabel = makeNamed<QLabel>("Image1", this);
    pictureLabel->setGeometry(8, 8, 240, 180);
    pictureLabel->setPixmap(aboutPicture(QSize(240, 180)));

    nameLabel = makeNamed<RaisedLabel>("NameLabel", QStringLiteral("QX40LB"), this);
    QFont nameFont(QStringLiteral("Times New Roman"));
    // Sized in pixels, not points, so the text keeps its proportion to the fixed geometry at other
    // font resolutions.
    nameFont.setPixelSize(14);
    nameFont.setBold(true);
    nameLabel->setFont(nameFont);
    nameLabel->setWordWrap(true);
    // Changing a copy and setting it back leaves the palette's other roles as they were.
    QPalette teal = nameLabel->palette();
    teal.setColor(QPalette::WindowText, QColor(0, 110, 110)); // dark enough to read on grey
    nameLabel->setPalette(teal);
    nameLabel->setHighlightColor(QColor(0xb0, 0xc4, 0xde)); // steel, lit
    nameLabel->setShadowColor(QColor(0x46, 0x5a, 0x78));    // steel, shaded
    nameLabel->setGeometry(256, 12, 118, 60);
    nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    versionLabel = makeNamed<QLabel>("Version", QStringLiteral("Version 1.003"), this);
    versionLabel->setGeometry(256, 80, 118, 18);

    yearLabel = makeNamed<QLabel>("Label4", QStringLiteral("2013"), this);
    QFont big = font();
    big.setPixelSize(28);
    big.setBold(true);
    yearLabel->setFont(big);
    yearLabel->setGeometry(256, 104, 118, 36);

    buildLabel = makeNamed<QLabel>("Label1", QStringLiteral("Build 20130123"), this);
    QPalette red = buildLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xb0, 0, 0)); // dark enough to read on grey
    buildLabel->setPalette(red);
    buildLabel->setGeometry(256, 148, 118, 18);

    descriptionLabel = makeNamed<RaisedLabel>(
        "Label3D1", QStringLiteral("Reads the fiscal memory of a cash register."), this);
    descriptionLabel->setGeometry(8, 194, 366, 18);

    auto *separator = makeNamed<QFrame>("Bevel1", this);
    separator->setFrameStyle(QFrame::HLine | QFrame::Raised);
    // The program's own version and the notice the GPL asks an interactive
    // program to show, below the original lines.
    licenceLabel = makeNamed<QLabel>(
        "LicenceLabel",
        formatText(texts().mainWindowTexts[MainWindowText::LicenceNotice], {programVersion()}),
        this);
    licenceLabel->setWordWrap(true);
    licenceLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    licenceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Four pixels less than the reserved height leaves a gap above the separator: the label ends
    // at 214 + 66 = 280, the line starts at 284.
    licenceLabel->setGeometry(8, 214, 366, kLicenceHeight - 4);

    separator->setGeometry(8, 214 + kLicenceHeight, 366, 4);

    okButton = makeNamed<QPushButton>("OKBtn", QStringLiteral("&OK"), this);
    okButton->setGeometry(153, 226 + kLicenceHeight, 75, 26);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    // The box shows the product title, never its design text.
    nameLabel->setText(texts().productTitle);
    okButton->setFocus();
}

} // namespace fm
