#ifndef AMITY_LISTCOMMAND_H
#define AMITY_LISTCOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity list": every person with its URI and contacts. */
class ListCommand : public Command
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
