#ifndef AMITY_QUERYCOMMAND_H
#define AMITY_QUERYCOMMAND_H

#include "command.h"

#include <QVector>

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
    bool runFromIndex(const QCommandLineParser &parser, int *exitCode) const override;
    int run(const QCommandLineParser &parser, PersonsSession *session) const override;

    /** One line of the output. */
    struct Entry;

private:
    QString valueKey() const;
    QString labelProperty() const;
    bool withLabels(const QCommandLineParser &parser) const;
    int print(const QCommandLineParser &parser, const QVector<Entry> &entries) const;

    Kind m_kind;
};

} // namespace AmityTool

#endif
