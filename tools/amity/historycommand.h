#ifndef AMITY_HISTORYCOMMAND_H
#define AMITY_HISTORYCOMMAND_H

#include "command.h"

#include <QDateTime>

namespace AmityTool
{

/** "amity history [--since DATE] [--json]": the recorded changes, newest first. */
class HistoryCommand : public Command
{
public:
    QString name() const override;
    QString summary() const override;
    void configure(QCommandLineParser *parser) const override;
    QString validate(const QCommandLineParser &parser) const override;
    int run(const QCommandLineParser &parser, PersonsSession *session) const override;

    /**
     * A time given on the command line, in local time: "2027-01-04",
     * "2027-01-04 14:02", "2027-01-04T14:02:30"; invalid when it is none.
     */
    static QDateTime parseTime(const QString &text);
};

} // namespace AmityTool

#endif
