#pragma once

#include <QByteArray>
#include <QString>

// Writes the bulletin file so that a reader or a transfer never sees it torn:
// the bytes go to a temporary file beside it, which then replaces the old one
// in a single rename. A failed write leaves the previous bulletin whole.
class BulletinFile
{
public:
    // An empty directory means the process's current directory at write time.
    explicit BulletinFile(QString directory = {});

    QString path() const;

    // True on success; otherwise `error` (when given) says why, and the old
    // file is untouched.
    bool write(const QByteArray &bytes, QString *error = nullptr) const;

private:
    QString m_directory;
};
