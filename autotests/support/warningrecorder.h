#ifndef AMITY_WARNINGRECORDER_H
#define AMITY_WARNINGRECORDER_H

// Records the warnings of one logging category while it exists, so that a test
// can check that a fault was reported without spelling out every message.
// Messages of other categories go on to the previous handler.

#include <QLoggingCategory>
#include <QStringList>

namespace AmityTest
{

class WarningRecorder
{
public:
    explicit WarningRecorder(const char *category)
        : m_category(category)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&WarningRecorder::handle);
    }
    ~WarningRecorder()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    WarningRecorder(const WarningRecorder &) = delete;
    WarningRecorder &operator=(const WarningRecorder &) = delete;

    QStringList warnings() const
    {
        return m_warnings;
    }
    QStringList takeWarnings()
    {
        QStringList taken;
        taken.swap(m_warnings);
        return taken;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        WarningRecorder *self = s_current;
        if (self && type == QtWarningMsg && context.category
            && qstrcmp(context.category, self->m_category) == 0) {
            self->m_warnings.append(message.left(500));
            return;
        }
        if (self && self->m_previous)
            self->m_previous(type, context, message);
    }

    static inline WarningRecorder *s_current = nullptr;
    const char *m_category;
    QtMessageHandler m_previous = nullptr;
    QStringList m_warnings;
};

} // namespace AmityTest

#endif
