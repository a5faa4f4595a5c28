#ifndef AMITY_ADDCOMMAND_H
#define AMITY_ADDCOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity add --name NAME ...": creates a contact in a data source. */
class AddCommand : public Command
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
