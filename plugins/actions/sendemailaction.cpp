#include "sendemailaction.h"

#include <amity/desktoplinks.h>
#include <amity/personactions.h>
#include <amity/translation.h>

#include <QIcon>
#include <QWidget>

namespace
{
// Action texts treat "&" as the mnemonic marker.
QString escapeMnemonic(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}
} // namespace

SendEmailAction::SendEmailAction(const QString &address, QObject *parent)
    : QAction(parent)
    , m_address(address.trimmed())
{
    setText(Amity::translateWithContext("@action:inmenu", "Send e-mail to %1",
                                        escapeMnemonic(m_address)));
    setIcon(QIcon::fromTheme(QStringLiteral("mail-message-new")));
    setProperty("actionType", QVariant::fromValue(Amity::SendEmailAction));
    setData(mailtoUrl(m_address));
    connect(this, &QAction::triggered, this, &SendEmailAction::open);
}

QUrl SendEmailAction::mailtoUrl(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || !trimmed.contains(QLatin1Char('@'))) {
        return QUrl();
    }
    for (const QChar c : trimmed) {
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            return QUrl();
        }
    }
    // The address comes from a contact card: set it as the decoded path so that
    // a "?" or "#" in it is encoded and can never add headers (subject, body,
    // attachments) to the message.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(trimmed, QUrl::DecodedMode);
    return url;
}

QString SendEmailAction::address() const
{
    return m_address;
}

QUrl SendEmailAction::url() const
{
    return data().toUrl();
}

void SendEmailAction::open()
{
    // The action is a child of the menu or widget that offers it: the
    // message about a missing program goes beside that window.
    Amity::openDesktopLink(url(), qobject_cast<QWidget *>(parent()));
}
