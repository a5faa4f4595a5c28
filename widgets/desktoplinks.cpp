/*
 * Hands links to the desktop and explains the failure when no program takes them.
 * openDesktopLink() first asks xdg-mime whether the scheme has a default program, and tries
 * QDesktopServices only when the answer is not a clear no. Both ways of failing end in the same
 * message box, which names the kind of program missing for mail, phone or other links.
 */
#include "desktoplinks.h"

#include "amitywidgets_debug.h"

#include <amity/translation.h>

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

namespace Amity
{

namespace
{

// Whether the desktop says it has no program for @p scheme. Only a desktop
// that answers counts: without xdg-mime, or on a platform without a desktop
// (offscreen, minimal), the caller tries to open the link.
bool desktopHasNoHandler(const QString &scheme)
{
    // The caller reads false as "not known to be missing", so each doubtful outcome in this
    // function returns false.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return false;
    }
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) {
        return false;
    }
    // This runs in the calling thread, which waits up to two seconds for the reply.
    QProcess query;
    query.start(xdgMime,
                {QStringLiteral("query"), QStringLiteral("default"),
                 QStringLiteral("x-scheme-handler/") + scheme});
    // The answer is a file name, at once; a desktop that does not answer soon is given the benefit.
    if (!query.waitForFinished(2000) || query.exitStatus() != QProcess::NormalExit) {
        // A query that could not start or crashed ends up here too, not only a slow one.
        query.kill();
        return false;
    }
    // Only a successful query with blank output means there is no program: "mail.desktop" plus a
    // newline gives false, a newline alone gives true.
    return query.exitCode() == 0 && query.readAllStandardOutput().trimmed().isEmpty();
}

QString missingProgramText(const QString &scheme)
{
    if (scheme == QLatin1String("mailto")) {
        return translateWithContext("@info",
                                    "No program is set to send e-mail. Choose your e-mail program "
                                    "as the default one in your desktop's settings.");
    }
    if (scheme == QLatin1String("tel")) {
        return translateWithContext("@info",
                                    "No program is set to make phone calls. Choose one for phone "
                                    "links in your desktop's settings.");
    }
    return translateWithContext("@info",
                                "No program is set to open %1 links. Choose one in your "
                                "desktop's settings.",
                                scheme);
}

void explainMissingProgram(const QUrl &url, QWidget *parent)
{
    qCInfo(AMITY_WIDGETS_LOG) << "no program opens" << url.scheme() << "links";
    // Without a parent the active window is used; if there is none either, the box has no parent.
    QWidget *window = parent ? parent->window() : QApplication::activeWindow();
    auto *box = new QMessageBox(QMessageBox::Information,
                                url.scheme() == QLatin1String("mailto")
                                    ? translateWithContext("@title:window", "No E-mail Program")
                                    : translateWithContext("@title:window", "No Program"),
                                missingProgramText(url.scheme()), QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("missingProgram"));
    // open() returns at once, so the box must outlive this function and delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace

bool openDesktopLink(const QUrl &url, QWidget *parent)
{
    // An invalid URL fails without a message, since a missing program is not the cause.
    if (!url.isValid()) {
        return false;
    }
    // The order matters: openUrl() is skipped once the desktop has said no, because it could
    // report success for a link that never opens.
    if (desktopHasNoHandler(url.scheme()) || !QDesktopServices::openUrl(url)) {
        explainMissingProgram(url, parent);
        return false;
    }
    return true;
}

} // namespace Amity
