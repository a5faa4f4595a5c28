#ifndef AMITY_UNMERGECOMMAND_H
#define AMITY_UNMERGECOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity unmerge URI": dissolves a merged person, or takes one contact out of it. */
class UnmergeCommand : public Command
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
