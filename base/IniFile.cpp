#include "base/IniFile.h"

#include "base/FileError.h"
#include "base/SaveFile.h"

#include <QDir>
#include <QFileInfo>

namespace fm {

namespace {
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QByteArray stripEnd(const QByteArray &line)
{
    QByteArray s = line;
    while (s.endsWith('\n') || s.endsWith('\r'))
        s.chop(1);
    return s;
}

QByteArray lineEnd(const QByteArray &line)
{
    const QByteArray body = stripEnd(line);
    return line.mid(body.size());
}

bool isSectionLine(const QByteArray &line, QByteArray *name)
{
    const QByteArray t = stripEnd(line).trimmed();
    if (!t.startsWith('['))
        return false;
    const int close = t.indexOf(']');
    if (close < 0)
        return false;
    if (name)
        *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool splitKeyLine(const QByteArray &line, QByteArray *key, QByteArray *value)
{
    const QByteArray t = stripEnd(line);
    const QByteArray trimmed = t.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
        return false;
    const int eq = t.indexOf('=');
    if (eq < 0)
        return false;
    *key = t.left(eq).trimmed();
    *value = t.mid(eq + 1).trimmed();
    return true;
}

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

IniFile::IniFile(const QString &path) : m_path(path)
{
    QByteArray all;
    try {
        // Links are followed: settings kept elsewhere are the user's own choice.
        ReadFile file = readRegularFile(path, kMaxIniBytes, Links::Follow);
        if (!file.exists)
            return;
        all = std::move(file.content);
    } catch (const FileError &e) {
        m_readError = e.message();
        return;
    }
    m_existed = true;
    // Notepad begins a UTF-8 file with a byte-order mark; left on the first
    // line it would hide the section named there. Written back as it was.
    if (all.startsWith(kUtf8Bom)) {
        m_bom = kUtf8Bom;
        all.remove(0, m_bom.size());
    }
    // A line ends at CR LF, a lone LF or a lone CR (files from other systems);
    // each keeps its own end so that writing gives the same bytes back.
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const char c = all.at(i);
        if (c != '\r' && c != '\n')
            continue;
        if (c == '\r' && i + 1 < all.size() && all.at(i + 1) == '\n')
            ++i;
        m_lines.append(all.mid(start, i - start + 1));
        start = i + 1;
    }
    if (start < all.size())
        m_lines.append(all.mid(start));
}

int IniFile::findSection(const QByteArray &section) const
{
    QByteArray name;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (isSectionLine(m_lines[i], &name) && sameName(name, section))
            return i;
    }
    return -1;
}

int IniFile::sectionEnd(int sectionLine) const
{
    for (int i = sectionLine + 1; i < m_lines.size(); ++i) {
        if (isSectionLine(m_lines[i], nullptr))
            return i;
    }
    return m_lines.size();
}

int IniFile::findKey(int sectionLine, const QByteArray &key) const
{
    const int end = sectionEnd(sectionLine);
    QByteArray k, v;
    for (int i = sectionLine + 1; i < end; ++i) {
        if (splitKeyLine(m_lines[i], &k, &v) && sameName(k, key))
            return i;
    }
    return -1;
}

std::optional<QByteArray> IniFile::value(const QByteArray &section, const QByteArray &key) const
{
    const int s = findSection(section);
    if (s < 0)
        return std::nullopt;
    const int k = findKey(s, key);
    if (k < 0)
        return std::nullopt;
    QByteArray name, value;
    splitKeyLine(m_lines[k], &name, &value);
    return value;
}

int IniFile::readInt(const QByteArray &section, const QByteArray &key, int defaultValue) const
{
    const auto v = value(section, key);
    if (!v)
        return defaultValue;
    bool ok = false;
    const int n = v->toInt(&ok, 10);
    return ok ? n : defaultValue;
}

QByteArray IniFile::readBytes(const QByteArray &section, const QByteArray &key,
                              const QByteArray &defaultValue) const
{
    const auto v = value(section, key);
    return v ? *v : defaultValue;
}

QList<QPair<QByteArray, QByteArray>> IniFile::sectionValues(const QByteArray &section) const
{
    QList<QPair<QByteArray, QByteArray>> out;
    const int s = findSection(section);
    if (s < 0)
        return out;
    const int end = sectionEnd(s);
    QByteArray k, v;
    for (int i = s + 1; i < end; ++i) {
        if (splitKeyLine(m_lines[i], &k, &v))
            out.append({k, v});
    }
    return out;
}

void IniFile::setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    // New lines follow the file's own line ends; a new file gets CR LF.
    QByteArray eol = "\r\n";
    for (const QByteArray &l : m_lines) {
        const QByteArray end = lineEnd(l);
        if (!end.isEmpty()) {
            eol = end;
            break;
        }
    }
    const auto hasEnd = [](const QByteArray &l) { return l.endsWith('\n') || l.endsWith('\r'); };

    const int s = findSection(section);
    if (s < 0) {
        if (!m_lines.isEmpty() && !hasEnd(m_lines.last()))
            m_lines.last().append(eol);
        m_lines.append('[' + section + ']' + eol);
        m_lines.append(key + '=' + value + eol);
        return;
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        const QByteArray &line = m_lines[k];
        const int eq = line.indexOf('=');
        m_lines[k] = line.left(eq + 1) + value + lineEnd(line);
        return;
    }
    // After the section's last non-blank line, so a blank separator stays below it.
    int insertAt = sectionEnd(s);
    while (insertAt > s + 1 && stripEnd(m_lines[insertAt - 1]).trimmed().isEmpty())
        --insertAt;
    if (!hasEnd(m_lines[insertAt - 1]))
        m_lines[insertAt - 1].append(eol);
    m_lines.insert(insertAt, key + '=' + value + eol);
}

QByteArray IniFile::content() const
{
    QByteArray all = m_bom;
    for (const QByteArray &l : m_lines)
        all += l;
    return all;
}

void IniFile::save() const
{
    // What could not be read would be lost by the write.
    if (!m_readError.isEmpty())
        throw FileError(m_readError);
    // The settings folder is made by the first save into it, not on start-up.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    writeFileAtomically(m_path, content());
}

} // namespace fm
