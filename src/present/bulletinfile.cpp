#include "bulletinfile.h"

#include "bulletinpage.h"

#include <QDir>
#include <QSaveFile>

BulletinFile::BulletinFile(QString directory) : m_directory(std::move(directory)) {}

QString BulletinFile::path() const
{
    const QDir dir = m_directory.isEmpty() ? QDir::current() : QDir(m_directory);
    return dir.filePath(QString::fromLatin1(BulletinFileName));
}

bool BulletinFile::write(const QByteArray &bytes, QString *error) const
{
    QSaveFile file(path());
    // A bulletin in a folder that forbids the temporary file is not written
    // at all rather than written in place, where a reader could see it half done.
    file.setDirectWriteFallback(false);
    // Unbuffered, so that a short write (a full disk) shows here: Qt 6.4's
    // QSaveFile renames over the old file even when its buffered flush failed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A short write is retried once more to learn the reason ("No space left").
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += n;
    }
    if (written != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();  // the temporary file goes with `file`
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
