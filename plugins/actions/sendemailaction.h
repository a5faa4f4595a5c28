#ifndef AMITY_SENDEMAILACTION_H
#define AMITY_SENDEMAILACTION_H

#include <QAction>
#include <QUrl>

/**
 * "Send e-mail to ADDRESS": opens a mailto: URL for one address through the
 * desktop's mail handler. Carries Amity::SendEmailAction as its "actionType"
 * property and the URL as its data().
 */
class SendEmailAction : public QAction
{
    Q_OBJECT
public:
    SendEmailAction(const QString &address, QObject *parent);

    /** The mailto: URL of @p address; invalid when it is not an address. */
    static QUrl mailtoUrl(const QString &address);

    QString address() const;
    QUrl url() const;

private:
    void open();

    QString m_address;
};

#endif
