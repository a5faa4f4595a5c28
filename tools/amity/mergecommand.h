#ifndef AMITY_MERGECOMMAND_H
#define AMITY_MERGECOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity merge URI URI...": joins persons and contacts into one person. */
class MergeCommand : public Command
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
