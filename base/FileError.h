#pragma once

#include <QString>
#include <stdexcept>

namespace fm {

// File operations fail by throwing this; the one general handler shows what()
// (the file system's own message) in an error box and the program goes on.
class FileError : public std::runtime_error
{
public:
    explicit FileError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace fm
