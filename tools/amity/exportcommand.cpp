#include "exportcommand.h"

#include "cardmerger.h"
#include "exportformats.h"
#include "personfinder.h"
#include "personformatter.h"
#include "personssession.h"
#include "terminaltext.h"

#include <amity/personsmodel.h>

#include <QCommandLineParser>
#include <QSaveFile>

#include <cstdio>

namespace AmityTool
{

namespace
{
const QString s_outputOption = QStringLiteral("output");
const QString s_formatOption = QStringLiteral("format");
const QString s_personPrefix = QStringLiteral("amity://");
} // namespace

QString ExportCommand::name() const
{
    return QStringLiteral("export");
}

QString ExportCommand::summary() const
{
    return QStringLiteral(
        "Write persons or contacts as vCard 4.0; a merged person becomes one card.");
}

void ExportCommand::configure(QCommandLineParser *parser) const
{
    parser->addOption(QCommandLineOption(
        {QStringLiteral("o"), s_outputOption},
        QStringLiteral("Write to FILE (replaced as a whole) instead of standard output."),
        QStringLiteral("FILE")));
    parser->addOption(QCommandLineOption(
        s_formatOption,
        QStringLiteral(
            "The format to write: vcard (the default), google-csv, outlook-csv or ldif."),
        QStringLiteral("FORMAT"), QStringLiteral("vcard")));
    parser->addPositionalArgument(
        QStringLiteral("URI|TERM"),
        QStringLiteral("A person URI (the whole person as one card), a contact URI (that "
                       "contact alone) or a search term (every person it matches); "
                       "by default every person."),
        QStringLiteral("[URI|TERM...]"));
}

QString ExportCommand::validate(const QCommandLineParser &parser) const
{
    if (parser.isSet(s_outputOption) && parser.value(s_outputOption).isEmpty()) {
        return QStringLiteral("--output needs a file name");
    }
    if (!ExportFormats::isKnown(parser.value(s_formatOption))) {
        return QStringLiteral("unknown format \"%1\" (%2)")
            .arg(parser.value(s_formatOption), ExportFormats::names().join(QLatin1String(", ")));
    }
    return QString();
}

int ExportCommand::run(const QCommandLineParser &parser, PersonsSession *session) const
{
    const PersonFinder finder(session);
    QByteArray out;
    int cards = 0;
    const auto exportPerson = [&](const QModelIndex &person) {
        CardMerger merger(person.data(Qt::DisplayRole).toString());
        for (int row = 0, rows = session->model()->rowCount(person); row < rows; ++row) {
            merger.add(PersonsSession::contactAt(session->model()->index(row, 0, person)));
        }
        out += merger.toByteArray();
        ++cards;
    };

    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty()) {
        for (const QModelIndex &person : PersonFormatter(session).sortedPersons()) {
            exportPerson(person);
        }
    }
    for (const QString &argument : arguments) {
        const QModelIndex contact = session->contactIndex(argument);
        if (!argument.startsWith(s_personPrefix) && contact.isValid()) {
            CardMerger merger(contact.data(Qt::DisplayRole).toString());
            merger.add(PersonsSession::contactAt(contact));
            out += merger.toByteArray();
            ++cards;
            continue;
        }
        const QModelIndex person = session->personIndex(argument);
        if (person.isValid()) {
            exportPerson(person);
            continue;
        }
        const QVector<QModelIndex> found = finder.matches(argument);
        if (found.isEmpty()) {
            printError(
                QStringLiteral(
                    "no person or contact has the URI \"%1\", and no person matches it; nothing was written")
                    .arg(argument));
            return ExitFailure;
        }
        for (const QModelIndex &match : found) {
            exportPerson(match);
        }
    }
    if (cards == 0) {
        printError(QStringLiteral("there are no persons to export"));
        return ExitFailure;
    }

    // The cards in another address book's format, when one is asked for.
    out = ExportFormats::convert(out, parser.value(s_formatOption));

    if (parser.isSet(s_outputOption)) {
        QSaveFile file(parser.value(s_outputOption));
        if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
            printError(QStringLiteral("cannot write \"%1\": %2")
                           .arg(parser.value(s_outputOption), file.errorString()));
            return ExitFailure;
        }
        printNote(QStringLiteral("wrote %1 to %2")
                      .arg(countOf(cards, "card", "cards"), parser.value(s_outputOption)));
        return ExitSuccess;
    }
    if (TerminalText::isTerminal()) {
        // Shown, not stored: without CRs, and without control characters that would act on the
        // terminal.
        printOutput(QString::fromUtf8(out).remove(QLatin1Char('\r')));
        return ExitSuccess;
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
    return ExitSuccess;
}

} // namespace AmityTool
