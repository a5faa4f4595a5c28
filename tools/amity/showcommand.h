#ifndef AMITY_SHOWCOMMAND_H
#define AMITY_SHOWCOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity show URI": one person (given by a person or contact URI) in detail. */
class ShowCommand : public Command
{
public:
    QString name() const override;
    QString summary() const override;
    void configure(QCommandLineParser *parser) const override;
    QString validate(const QCommandLineParser &parser) const override;
    bool runFromIndex(const QCommandLineParser &parser, int *exitCode) const override;
    int run(const QCommandLineParser &parser, PersonsSession *session) const override;
};

} // namespace AmityTool

#endif
