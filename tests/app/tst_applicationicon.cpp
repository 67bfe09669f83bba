// The Windows icon file: Windows (and Qt's own .ico reader) must find every
// size in it, each picture as the program draws it, transparency included.
#include "app/ToolImages.h"

#include <QBuffer>
#include <QImageReader>
#include <QtTest>

class TestApplicationIcon : public QObject
{
    Q_OBJECT
private slots:
    void everySizeReadsBackAsDrawn();
};

void TestApplicationIcon::everySizeReadsBackAsDrawn()
{
    if (!QImageReader::supportedImageFormats().contains("ico"))
        QSKIP("this Qt has no .ico reader");
    QByteArray file = fm::applicationIconFile();
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    const QList<int> sizes{16, 24, 32, 48, 64, 256};
    QCOMPARE(reader.imageCount(), sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage read = reader.read();
        QVERIFY2(!read.isNull(), qPrintable(reader.errorString()));
        const QImage drawn =
            fm::applicationIconImage(sizes[i]).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(read.size(), drawn.size());
        QCOMPARE(read.convertToFormat(QImage::Format_ARGB32), drawn);
    }
    // The comparison sees rows stored in the wrong order: the icon is not
    // the same upside down.
    QVERIFY(fm::applicationIconImage(48) != fm::applicationIconImage(48).mirrored(false, true));
}

QTEST_MAIN(TestApplicationIcon)
#include "tst_applicationicon.moc"
