#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace fm {

class RaisedLabel;

// The about box: made on demand, never relabelled by the language files; its
// name label shows the product title.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);

    QLabel *pictureLabel;          // "Image1"
    RaisedLabel *nameLabel;        // "NameLabel"
    QLabel *versionLabel;          // "Version"
    QLabel *yearLabel;             // "Label4"
    QLabel *buildLabel;            // "Label1"
    RaisedLabel *descriptionLabel; // "Label3D1"
    QLabel *licenceLabel;          // "LicenceLabel": the version and the licence notice
    QPushButton *okButton;         // "OKBtn"
};

} // namespace fm
