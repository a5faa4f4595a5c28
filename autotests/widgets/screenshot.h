#ifndef AMITY_SCREENSHOT_H
#define AMITY_SCREENSHOT_H

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QWidget>
#include <QtTest>

// Saves what @p widget shows as <name>.png, into $AMITY_SCREENSHOT_DIR when
// that is set (so that a person can look at it), else into the test's own
// temporary cache folder. Returns the file written, or an empty string.
inline QString saveScreenshot(QWidget *widget, const QString &name)
{
    QString folder = qEnvironmentVariable("AMITY_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
            + QStringLiteral("/screenshots");
    }
    if (!QDir().mkpath(folder)) {
        return QString();
    }
    const QString fileName = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!widget->grab().save(fileName)) {
        return QString();
    }
    qInfo() << "screenshot saved to" << fileName;
    return fileName;
}

#endif
