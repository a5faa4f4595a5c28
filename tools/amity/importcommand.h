#ifndef AMITY_IMPORTCOMMAND_H
#define AMITY_IMPORTCOMMAND_H

#include "command.h"

namespace AmityTool
{

/**
 * "amity import FILE...": the exports of other address books (one big .vcf,
 * Google or Outlook CSV, Thunderbird LDIF) as one card per record in a book of
 * the vCard source. Records already in the book are skipped, so importing the
 * same export twice adds nothing the second time.
 */
class ImportCommand : public Command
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
