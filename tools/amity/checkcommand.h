#ifndef AMITY_CHECKCOMMAND_H
#define AMITY_CHECKCOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity check [PATH]": every problem of the vCard files, and stored persons whose contacts are
 * gone. */
class CheckCommand : public Command
{
public:
    QString name() const override;
    QString summary() const override;
    void configure(QCommandLineParser *parser) const override;
    QString validate(const QCommandLineParser &parser) const override;
    int run(const QCommandLineParser &parser, PersonsSession *session) const override;
    bool notesBrokenFiles() const override;
};

} // namespace AmityTool

#endif
