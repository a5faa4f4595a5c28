#ifndef AMITY_ACCOUNTSCOMMAND_H
#define AMITY_ACCOUNTSCOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity accounts [list|add|remove]": the CardDAV accounts whose books Amity keeps. */
class AccountsCommand : public Command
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
