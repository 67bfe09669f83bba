#include "app/AboutBox.h"

#include "app/Label3D.h"
#include "app/ToolImages.h"
#include "base/Texts.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About..."));
    setFixedSize(382, 260);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 240, 180);
    Image1->setPixmap(fm::aboutPicture(QSize(240, 180)));

    NameLabel = new TLabel3D(QStringLiteral("QX40LB"), this);
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    QFont nameFont(QStringLiteral("Times New Roman"));
    nameFont.setPixelSize(14);
    nameFont.setBold(true);
    NameLabel->setFont(nameFont);
    NameLabel->setWordWrap(true);
    QPalette teal = NameLabel->palette();
    teal.setColor(QPalette::WindowText, QColor(0, 128, 128));
    NameLabel->setPalette(teal);
    NameLabel->setHighlightColor(QColor(0xb0, 0xc4, 0xde)); // steel, lit
    NameLabel->setShadowColor(QColor(0x46, 0x5a, 0x78));    // steel, shaded
    NameLabel->setGeometry(256, 12, 118, 60);
    NameLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Version = new QLabel(QStringLiteral("Version 1.003"), this);
    Version->setObjectName(QStringLiteral("Version"));
    Version->setGeometry(256, 80, 118, 18);

    Label4 = new QLabel(QStringLiteral("2013"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    QFont big = font();
    big.setPixelSize(28);
    big.setBold(true);
    Label4->setFont(big);
    Label4->setGeometry(256, 104, 118, 36);

    Label1 = new QLabel(QStringLiteral("Build 20130123"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);
    Label1->setGeometry(256, 148, 118, 18);

    Label3D1 = new TLabel3D(QStringLiteral("Reads the fiscal memory of a cash register."), this);
    Label3D1->setObjectName(QStringLiteral("Label3D1"));
    Label3D1->setGeometry(8, 194, 366, 18);

    auto *Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Raised);
    Bevel1->setGeometry(8, 214, 366, 4);

    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(153, 226, 75, 26);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    // FormCreate: the box shows the product title, never its design text.
    NameLabel->setText(fm::texts().ProductTitle);
    OKBtn->setFocus();
}
