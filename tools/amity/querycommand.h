#ifndef AMITY_QUERYCOMMAND_H
#define AMITY_QUERYCOMMAND_H

#include "command.h"

namespace AmityTool
{

/** "amity email [TERM]" and "amity phone [TERM]": addresses or numbers, also in the query format of
 * mail clients. */
class QueryCommand : public Command
{
public:
    /** Which values the command lists. */
    enum class Kind {
        Email,
        Phone,
    };
    explicit QueryCommand(Kind kind);

    QString name() const override;
    QString summary() const override;
    void configure(QCommandLineParser *parser) const override;
    QString validate(const QCommandLineParser &parser) const override;
    int run(const QCommandLineParser &parser, PersonsSession *session) const override;

private:
    Kind m_kind;
};

} // namespace AmityTool

#endif
