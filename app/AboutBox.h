#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TLabel3D;

// The about box: made on demand, never relabelled by the language files; its
// name label shows the product title.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QLabel *Image1;
    TLabel3D *NameLabel;
    QLabel *Version;
    QLabel *Label4;
    QLabel *Label1;
    TLabel3D *Label3D1;
    QPushButton *OKBtn;
};
