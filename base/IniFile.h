#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace fm {

// An INI file kept as its raw lines, so that writing one value leaves every
// other byte of the file (comments, unknown sections, line ends) as it was.
// Section and key names match without regard to letter case; the first
// occurrence wins.
class IniFile
{
public:
    explicit IniFile(const QString &path);

    QString path() const { return m_path; }
    bool existed() const { return m_existed; }
    // Why the file could not be read ("Cannot open PATH: it is a FIFO, ..."):
    // a link to a device, a FIFO, a file too large to be settings. Its values
    // are then the defaults, and save() refuses to replace it. Empty otherwise.
    QString readError() const { return m_readError; }

    // No settings or language file comes near this; a 10 MB text is still read.
    static constexpr qint64 kMaxIniBytes = 32 * 1024 * 1024;

    std::optional<QByteArray> value(const QByteArray &section, const QByteArray &key) const;
    // A missing key or a value that is not a whole decimal number gives the default.
    int readInt(const QByteArray &section, const QByteArray &key, int defaultValue) const;
    QByteArray readBytes(const QByteArray &section, const QByteArray &key,
                         const QByteArray &defaultValue) const;
    // Every key=value of a section, in file order (keys as written).
    QList<QPair<QByteArray, QByteArray>> sectionValues(const QByteArray &section) const;

    void setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value);

    // Writes the lines back atomically. Throws FileError naming the file
    // (readError() when the file could not be read).
    void save() const;

    QByteArray content() const;

private:
    int findSection(const QByteArray &section) const;
    int sectionEnd(int sectionLine) const;
    int findKey(int sectionLine, const QByteArray &key) const;

    QString m_path;
    bool m_existed = false;
    QString m_readError;
    QByteArray m_bom;          // a UTF-8 byte-order mark the file began with
    QList<QByteArray> m_lines; // each with its own line end, if it had one
};

} // namespace fm
