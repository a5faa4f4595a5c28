#ifndef AMITY_AUDIOCALLACTION_H
#define AMITY_AUDIOCALLACTION_H

#include <QAction>
#include <QUrl>

/**
 * "Call NUMBER": opens a tel: URL for one phone number through the desktop's
 * handler. Carries Amity::AudioCallAction as its "actionType" property and the
 * URL as its data().
 */
class AudioCallAction : public QAction
{
    Q_OBJECT
public:
    AudioCallAction(const QString &number, QObject *parent);

    /**
     * The tel: URL of @p number: its digits, a leading "+" and the keypad signs
     * "*" and "#"; spaces, dashes and brackets are only visual. Invalid when
     * the number has no digit.
     */
    static QUrl telUrl(const QString &number);

    QString number() const;
    QUrl url() const;

private:
    void open();

    QString m_number;
};

#endif
