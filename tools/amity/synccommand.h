#ifndef AMITY_SYNCCOMMAND_H
#define AMITY_SYNCCOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity sync [NAME]": brings the CardDAV books and their local copies in step. */
class SyncCommand : public Command
{
public:
    QString name() const override;
    QString summary() const override;
    void configure(QCommandLineParser *parser) const override;
    QString validate(const QCommandLineParser &parser) const override;
    int run(const QCommandLineParser &parser, PersonsSession *session) const override;
};

/** "amity status": per CardDAV book, the last sync, the changes waiting and the conflicts. */
class StatusCommand : public Command
{
public:
    QString name() const override;
    QString summary() const override;
    void configure(QCommandLineParser *parser) const override;
    QString validate(const QCommandLineParser &parser) const override;
    int run(const QCommandLineParser &parser, PersonsSession *session) const override;
};

} // namespace AmityTool

#endif
