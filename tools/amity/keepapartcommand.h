#ifndef AMITY_KEEPAPARTCOMMAND_H
#define AMITY_KEEPAPARTCOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity keep-apart URI URI...": records that persons are different people. */
class KeepApartCommand : public Command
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
