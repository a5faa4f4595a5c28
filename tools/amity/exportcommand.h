#ifndef AMITY_EXPORTCOMMAND_H
#define AMITY_EXPORTCOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity export [URI...]": persons or contacts as vCard 4.0, a merged person as one card. */
class ExportCommand : public Command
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
