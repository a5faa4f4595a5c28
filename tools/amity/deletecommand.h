#ifndef AMITY_DELETECOMMAND_H
#define AMITY_DELETECOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity delete URI": deletes a contact from its data source. */
class DeleteCommand : public Command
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
