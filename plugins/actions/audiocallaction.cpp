/*
 * Turns one phone number into a menu action that opens a tel: URL. The constructor trims the
 * number, derives the URL and stores it as the action's data; url() and open() read it back from
 * there, so replacing the data changes what is opened.
 */
#include "audiocallaction.h"

#include <amity/desktoplinks.h>
#include <amity/personactions.h>
#include <amity/translation.h>

#include <QIcon>
#include <QWidget>

AudioCallAction::AudioCallAction(const QString &number, QObject *parent)
    : QAction(parent)
    , m_number(number.trimmed())
{
    // Work on a copy, because replace() changes the string in place and m_number must stay
    // unescaped.
    QString shown = m_number;
    setText(Amity::translateWithContext("@action:inmenu", "Call %1",
                                        shown.replace(QLatin1Char('&'), QLatin1String("&&"))));
    setIcon(QIcon::fromTheme(QStringLiteral("call-start")));
    setProperty("actionType", QVariant::fromValue(Amity::AudioCallAction));
    setData(telUrl(m_number));
    connect(this, &QAction::triggered, this, &AudioCallAction::open);
}

QUrl AudioCallAction::telUrl(const QString &number)
{
    QString dialable;
    bool hasDigit = false;
    // A "+" counts only while nothing has been kept yet: "+49 (0)30-12" gives "+4903012".
    for (const QChar c : number.trimmed()) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            dialable.append(c);
            hasDigit = true;
        } else if (c == QLatin1Char('+') && dialable.isEmpty()) {
            dialable.append(c);
        } else if (c == QLatin1Char('*') || c == QLatin1Char('#')) {
            dialable.append(c);
        }
    }
    if (!hasDigit) {
        return QUrl();
    }
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    // Decoded mode takes the text literally, so a "#" stays in the path instead of starting a
    // fragment.
    url.setPath(dialable, QUrl::DecodedMode);
    return url;
}

QString AudioCallAction::number() const
{
    return m_number;
}

QUrl AudioCallAction::url() const
{
    return data().toUrl();
}

void AudioCallAction::open()
{
    // The action is a child of the menu or widget that offers it: the
    // message about a missing program goes beside that window.
    Amity::openDesktopLink(url(), qobject_cast<QWidget *>(parent()));
}
