#include "app/AboutBox.h"

#include "app/RaisedLabel.h"
#include "app/ToolImages.h"
#include "base/Texts.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace fm {

AboutBox::AboutBox(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About..."));
    setFixedSize(382, 260);

    pictureLabel = new QLabel(this);
    pictureLabel->setObjectName(QStringLiteral("Image1"));
    pictureLabel->setGeometry(8, 8, 240, 180);
    pictureLabel->setPixmap(aboutPicture(QSize(240, 180)));

    nameLabel = new RaisedLabel(QStringLiteral("QX40LB"), this);
    nameLabel->setObjectName(QStringLiteral("NameLabel"));
    QFont nameFont(QStringLiteral("Times New Roman"));
    nameFont.setPixelSize(14);
    nameFont.setBold(true);
    nameLabel->setFont(nameFont);
    nameLabel->setWordWrap(true);
    QPalette teal = nameLabel->palette();
    teal.setColor(QPalette::WindowText, QColor(0, 110, 110)); // dark enough to read on grey
    nameLabel->setPalette(teal);
    nameLabel->setHighlightColor(QColor(0xb0, 0xc4, 0xde)); // steel, lit
    nameLabel->setShadowColor(QColor(0x46, 0x5a, 0x78));    // steel, shaded
    nameLabel->setGeometry(256, 12, 118, 60);
    nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    versionLabel = new QLabel(QStringLiteral("Version 1.003"), this);
    versionLabel->setObjectName(QStringLiteral("Version"));
    versionLabel->setGeometry(256, 80, 118, 18);

    yearLabel = new QLabel(QStringLiteral("2013"), this);
    yearLabel->setObjectName(QStringLiteral("Label4"));
    QFont big = font();
    big.setPixelSize(28);
    big.setBold(true);
    yearLabel->setFont(big);
    yearLabel->setGeometry(256, 104, 118, 36);

    buildLabel = new QLabel(QStringLiteral("Build 20130123"), this);
    buildLabel->setObjectName(QStringLiteral("Label1"));
    QPalette red = buildLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xb0, 0, 0)); // dark enough to read on grey
    buildLabel->setPalette(red);
    buildLabel->setGeometry(256, 148, 118, 18);

    descriptionLabel =
        new RaisedLabel(QStringLiteral("Reads the fiscal memory of a cash register."), this);
    descriptionLabel->setObjectName(QStringLiteral("Label3D1"));
    descriptionLabel->setGeometry(8, 194, 366, 18);

    auto *separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("Bevel1"));
    separator->setFrameStyle(QFrame::HLine | QFrame::Raised);
    separator->setGeometry(8, 214, 366, 4);

    okButton = new QPushButton(QStringLiteral("&OK"), this);
    okButton->setObjectName(QStringLiteral("OKBtn"));
    okButton->setGeometry(153, 226, 75, 26);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    // The box shows the product title, never its design text.
    nameLabel->setText(texts().productTitle);
    okButton->setFocus();
}

} // namespace fm
